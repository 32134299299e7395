/*
 * Builds the input dialog at fixed pixel positions, ties its controls together and converts
 * between them and a RunInputs. The constructor places the controls and sets the starting choice
 * before it connects the handlers, so its own setup triggers none of them. After that the toggled
 * signals drive everything: check boxes settle what is enabled, and a sex button of one person
 * checks the opposite button of the other. ShowInputs carries values in, Inputs carries them out,
 * and showEvent corrects the size once the real frame is known.
 */
#include "prediction/inputinfo.h"

#include <iterator>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "platform/dialogkeys.h"
#include "platform/fonts.h"
#include "platform/windowhold.h"

namespace {
// The dialog's outer rectangle on the screen, frame included.
constexpr QRect kOuter{192, 107, 444, 307};

// Works for a control whose constructor takes a caption and a parent. The position counts from the
// parent's corner: RadioButton1 at 85, 57 inside GroupBox1 at 16, 48 stands at 101, 105 in the
// dialog.
template <typename Control>
Control* place(QWidget* parent, const char* name, const QString& caption, int left, int top,
               int width, int height) {
    auto* control = new Control(caption, parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QLabel* placeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();  // labels size themselves to their caption
    return label;
}

QDateEdit* placeDatePicker(QWidget* parent, const char* name) {
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(QLatin1String(name));
    picker->setGeometry(87, 24, 103, 22);
    picker->setCalendarPopup(true);
    // The kiosk speaks Chinese whatever the machine's locale: the Chinese short date.
    picker->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    // An explicit format keeps the year first and month and day at two digits, whatever short form
    // the locale would choose.
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

// Each group box is a radio group of its own.
void groupOf(QWidget* owner, QRadioButton* a, QRadioButton* b) {
    // The group is a child of the dialog and is freed with it. Once one of its two buttons is
    // checked, a click can only move the check to the other, so reading one button tells the state
    // of both.
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    group->addButton(a);
    group->addButton(b);
}
}  // namespace

TFrmInputInfo::TFrmInputInfo(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FrmInputInfo"));
    useKioskDialogFrame(*this);
    setWindowTitle(QStringLiteral("输入信息"));
    // Must come before the labels are made: they inherit this font, and placeLabel measures each
    // caption with the font in force at that moment.
    setFont(songFont(14));
    // Without a window frame the client fills the outer rectangle; showEvent takes the
    // frame off the client once the window system has one.
    setGeometry(QRect(sceneToScreen(*this, kOuter.topLeft()), kOuter.size()));
    // No window manager may resize it.
    setFixedSize(kOuter.size());

    CheckBox1 = place<QCheckBox>(this, "CheckBox1", QStringLiteral("预测两个人"), 16, 13, 97, 17);
    CheckBox1->setChecked(true);

    GroupBox1 = place<QGroupBox>(this, "GroupBox1", QStringLiteral("预测人1"), 16, 48, 204, 92);
    Label1 = placeLabel(GroupBox1, "Label1", QStringLiteral("出生年月："), 23, 29);
    DateTimePicker1 = placeDatePicker(GroupBox1, "DateTimePicker1");
    Label2 = placeLabel(GroupBox1, "Label2", QStringLiteral("性别："), 25, 59);
    RadioButton1 =
        place<QRadioButton>(GroupBox1, "RadioButton1", QStringLiteral("男"), 85, 57, 46, 17);
    RadioButton2 =
        place<QRadioButton>(GroupBox1, "RadioButton2", QStringLiteral("女"), 146, 57, 46, 17);

    GroupBox2 = place<QGroupBox>(this, "GroupBox2", QStringLiteral("预测人2"), 224, 48, 204, 92);
    Label3 = placeLabel(GroupBox2, "Label3", QStringLiteral("出生年月："), 23, 29);
    DateTimePicker2 = placeDatePicker(GroupBox2, "DateTimePicker2");
    Label4 = placeLabel(GroupBox2, "Label4", QStringLiteral("性别："), 25, 59);
    RadioButton3 =
        place<QRadioButton>(GroupBox2, "RadioButton3", QStringLiteral("男"), 85, 57, 46, 17);
    RadioButton4 =
        place<QRadioButton>(GroupBox2, "RadioButton4", QStringLiteral("女"), 146, 57, 46, 17);

    GroupBox3 =
        place<QGroupBox>(this, "GroupBox3", QStringLiteral("希望预测结果"), 16, 149, 204, 110);
    CheckBox2 = place<QCheckBox>(GroupBox3, "CheckBox2", QStringLiteral("双胞胎"), 114, 65, 71, 17);
    RadioButton5 =
        place<QRadioButton>(GroupBox3, "RadioButton5", QStringLiteral("男"), 25, 31, 46, 17);
    RadioButton6 =
        place<QRadioButton>(GroupBox3, "RadioButton6", QStringLiteral("女"), 118, 31, 46, 17);
    CheckBox3 = place<QCheckBox>(GroupBox3, "CheckBox3", QStringLiteral("婴儿"), 26, 64, 71, 17);

    Button1 = place<QPushButton>(this, "Button1", QStringLiteral("确定"), 262, 226, 75, 25);
    Button2 = place<QPushButton>(this, "Button2", QStringLiteral("取消"), 348, 225, 75, 25);
    // Neither is the dialog's default button: with auto-default on, Qt would make "确定" the
    // default (and draw its frame) as soon as the dialog shows. Enter on a focused push
    // button presses it (useKioskDialogKeys).
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);

    // Person 1 male and person 2 female agree with the opposite-sex rule, which is not connected
    // yet. RadioButton5 and RadioButton6 both start unchecked, so until one is chosen Inputs()
    // gives TestSex false.
    RadioButton1->setChecked(true);
    RadioButton4->setChecked(true);
    groupOf(this, RadioButton1, RadioButton2);
    groupOf(this, RadioButton3, RadioButton4);
    groupOf(this, RadioButton5, RadioButton6);

    // Each call puts the second control right after the first, so the pairs have to be linked from
    // the front of the list to its end. Disabled controls stay in the chain and Tab passes over
    // them.
    QWidget* const tabOrder[] = {CheckBox1,       DateTimePicker1, RadioButton1, RadioButton2,
                                 DateTimePicker2, RadioButton3,    RadioButton4, CheckBox2,
                                 RadioButton5,    RadioButton6,    CheckBox3,    Button1,
                                 Button2};
    for (size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Uses toggled rather than clicked, so the enabling rules also run when code changes a box.
    // Setting a box to the state it already has emits nothing.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3Click(); });
    // toggled(true) comes only when a button becomes checked, which is what ends the chain.
    const auto onChecked = [this](QRadioButton* button, void (TFrmInputInfo::*handler)()) {
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            // The button that loses its check emits toggled(false) too; letting that through would
            // run a second handler for the same change.
            if (checked) (this->*handler)();
        });
    };
    onChecked(RadioButton1, &TFrmInputInfo::RadioButton1Click);
    onChecked(RadioButton2, &TFrmInputInfo::RadioButton2Click);
    onChecked(RadioButton3, &TFrmInputInfo::RadioButton3Click);
    onChecked(RadioButton4, &TFrmInputInfo::RadioButton4Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // Enter confirms and F7 and Esc cancel from any control; a focused push button takes
    // Enter itself.
    useKioskDialogKeys(*this, {.enterPressesFocusedButton = true});
}

void TFrmInputInfo::ShowInputs(const RunInputs& inputs) {
    CheckBox1->setChecked(inputs.TestTwoed);
    DateTimePicker1->setDate(inputs.Birthday1);
    (inputs.Sexed1 ? RadioButton1 : RadioButton2)->setChecked(true);
    // Person 2 is set after person 1 and therefore wins when both sexes are equal. With Sexed1 and
    // Sexed2 both true, checking RadioButton3 runs its rule, which moves person 1 to RadioButton2,
    // and Inputs() then gives Sexed1 false.
    DateTimePicker2->setDate(inputs.Birthday2);
    (inputs.Sexed2 ? RadioButton3 : RadioButton4)->setChecked(true);
    (inputs.TestSex ? RadioButton5 : RadioButton6)->setChecked(true);
    CheckBox2->setChecked(inputs.Testtwins);
    CheckBox3->setChecked(inputs.Babyed);
    // Called directly because an unchanged box emits no signal. A fresh dialog has CheckBox1
    // checked and CheckBox3 clear, so inputs with TestTwoed true and Babyed false toggle neither,
    // and only these calls grey CheckBox2.
    CheckBox1Click();
    CheckBox3Click();
}

// Reads disabled controls as well: a one-person run still carries the date and sex that person 2's
// grey controls hold.
RunInputs TFrmInputInfo::Inputs() const {
    RunInputs inputs;
    inputs.TestTwoed = CheckBox1->isChecked();
    inputs.Birthday1 = DateTimePicker1->date();
    inputs.Sexed1 = RadioButton1->isChecked();
    inputs.Birthday2 = DateTimePicker2->date();
    inputs.Sexed2 = RadioButton3->isChecked();
    inputs.TestSex = RadioButton5->isChecked();
    inputs.Testtwins = CheckBox2->isChecked();  // also while the box is grey
    inputs.Babyed = CheckBox3->isChecked();
    inputs.SelInamoratoed = false;
    return inputs;
}

// CheckBox2 depends on both CheckBox1 and CheckBox3, so this handler and CheckBox3Click each work
// out the full condition and may run in either order.
void TFrmInputInfo::CheckBox1Click() {
    const bool two = CheckBox1->isChecked();
    DateTimePicker2->setEnabled(two);
    RadioButton3->setEnabled(two);
    RadioButton4->setEnabled(two);
    CheckBox2->setEnabled(two && CheckBox3->isChecked());
}

void TFrmInputInfo::CheckBox3Click() {
    CheckBox2->setEnabled(CheckBox1->isChecked() && CheckBox3->isChecked());
}

// The else branch matters only for a direct call while the button is unchecked, because the signal
// connection calls the handler just after a check. The same holds for the other three sex
// handlers.
void TFrmInputInfo::RadioButton1Click() {
    if (RadioButton1->isChecked())
        RadioButton4->setChecked(true);
    else
        RadioButton3->setChecked(true);
}

// Clicking RadioButton2 checks RadioButton3 here, whose handler checks RadioButton2 again; that is
// no change, emits nothing and ends the chain. setChecked also works on disabled buttons, so
// person 2's sex keeps following person 1's in a one-person run.
void TFrmInputInfo::RadioButton2Click() {
    if (RadioButton2->isChecked())
        RadioButton3->setChecked(true);
    else
        RadioButton4->setChecked(true);
}

void TFrmInputInfo::RadioButton3Click() {
    if (RadioButton3->isChecked())
        RadioButton2->setChecked(true);
    else
        RadioButton1->setChecked(true);
}

void TFrmInputInfo::RadioButton4Click() {
    if (RadioButton4->isChecked())
        RadioButton1->setChecked(true);
    else
        RadioButton2->setChecked(true);
}

void TFrmInputInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Keep the outer size where the window system adds a frame.
    const QRect frame = frameGeometry();
    // A frame adding 6 pixels across and 28 down makes the outer size 450 by 335; the client then
    // shrinks from 444 by 307 to 438 by 279, and the outer size is 444 by 307 again. A later show
    // finds the sizes equal and changes nothing.
    if (frame.size() != kOuter.size()) {
        setFixedSize(width() - (frame.width() - kOuter.width()),
                     height() - (frame.height() - kOuter.height()));
        // move() positions the frame's corner, whereas setGeometry in the constructor positioned
        // the client's, so the dialog has to be placed again once it has a frame.
        move(sceneToScreen(*this, kOuter.topLeft()));
    }
}
