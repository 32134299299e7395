/*
 * Checks the dialog that asks for the persons, birth dates and wished result of a prediction,
 * first by itself and then as StartRun of the main form opens it. The tests of the dialog alone
 * build it without a parent and look at its layout, the rules that link its controls, its date
 * format and its keys. The StartRun tests share a fixture whose SetUp puts a main form into the
 * middle of an old run, so that a change and a missing change both show. Their path is the same
 * each time: set form fields, let runWith answer the dialog from inside its modal loop, then
 * compare the fields and the drawn surface after StartRun has returned.
 */
#include "prediction/inputinfo.h"

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/mainform.h"
#include "platform/sound.h"
#include "tests/support/kioskfixture.h"
#include "tests/support/testutil.h"

namespace {

// --- The dialog on its own -------------------------------------------------------------

struct ControlCase {
    // The objectName by which findChild looks the control up.
    const char* name;
    // Compared with the exact class name, so a control turned into a subclass with its own
    // meta-object fails its row.
    const char* kind;
    // The objectName of the direct parent, which is also the widget the geometry is relative to.
    const char* parent;
    QRect geometry;  // width -1: a label sized by its caption
    // Stays empty for the date pickers, for which the loop reads no caption.
    QString caption;
};

TEST(InputInfoLayout, ControlsStandWhereTheFormPutsThem) {
    TFrmInputInfo dialog(nullptr);
    dialog.show();
    // The frame is compared next, so the window has to be on the screen first; without that the
    // remaining checks are given up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, hangBoundMs(5000)));
    EXPECT_EQ(dialog.frameGeometry(), QRect(192, 107, 444, 307));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("输入信息"));
    EXPECT_EQ(dialog.font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(dialog.font().pixelSize(), 14);
    // No minimise box: a minimised dialog would leave the kiosk waiting on a window not seen.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "resizable";

    const ControlCase cases[] = {
        {"CheckBox1", "QCheckBox", "FrmInputInfo", {16, 13, 97, 17}, QStringLiteral("预测两个人")},
        {"GroupBox1", "QGroupBox", "FrmInputInfo", {16, 48, 204, 92}, QStringLiteral("预测人1")},
        {"Label1", "QLabel", "GroupBox1", {23, 29, -1, 0}, QStringLiteral("出生年月：")},
        {"DateTimePicker1", "QDateEdit", "GroupBox1", {87, 24, 103, 22}, QString()},
        {"Label2", "QLabel", "GroupBox1", {25, 59, -1, 0}, QStringLiteral("性别：")},
        {"RadioButton1", "QRadioButton", "GroupBox1", {85, 57, 46, 17}, QStringLiteral("男")},
        {"RadioButton2", "QRadioButton", "GroupBox1", {146, 57, 46, 17}, QStringLiteral("女")},
        {"GroupBox2", "QGroupBox", "FrmInputInfo", {224, 48, 204, 92}, QStringLiteral("预测人2")},
        {"Label3", "QLabel", "GroupBox2", {23, 29, -1, 0}, QStringLiteral("出生年月：")},
        {"DateTimePicker2", "QDateEdit", "GroupBox2", {87, 24, 103, 22}, QString()},
        {"Label4", "QLabel", "GroupBox2", {25, 59, -1, 0}, QStringLiteral("性别：")},
        {"RadioButton3", "QRadioButton", "GroupBox2", {85, 57, 46, 17}, QStringLiteral("男")},
        {"RadioButton4", "QRadioButton", "GroupBox2", {146, 57, 46, 17}, QStringLiteral("女")},
        {"GroupBox3",
         "QGroupBox",
         "FrmInputInfo",
         {16, 149, 204, 110},
         QStringLiteral("希望预测结果")},
        {"CheckBox2", "QCheckBox", "GroupBox3", {114, 65, 71, 17}, QStringLiteral("双胞胎")},
        {"RadioButton5", "QRadioButton", "GroupBox3", {25, 31, 46, 17}, QStringLiteral("男")},
        {"RadioButton6", "QRadioButton", "GroupBox3", {118, 31, 46, 17}, QStringLiteral("女")},
        {"CheckBox3", "QCheckBox", "GroupBox3", {26, 64, 71, 17}, QStringLiteral("婴儿")},
        {"Button1", "QPushButton", "FrmInputInfo", {262, 226, 75, 25}, QStringLiteral("确定")},
        {"Button2", "QPushButton", "FrmInputInfo", {348, 225, 75, 25}, QStringLiteral("取消")},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The search goes down through the group boxes, so nested controls are found from the
        // dialog; the parent is checked separately below.
        auto* w = dialog.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), c.kind);
        EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(c.parent));
        // For a negative width the expected size is copied into the actual rectangle, which leaves
        // only the position to differ: Label1 passes when its pos() is (23, 29), whatever size the
        // font gives it.
        EXPECT_EQ(c.geometry.width() < 0 ? QRect(w->pos(), c.geometry.size()) : w->geometry(),
                  c.geometry);
        // Check boxes, radio buttons and push buttons share the QAbstractButton cast. A QDateEdit
        // matches none of the three casts and keeps the empty string its row expects.
        QString caption;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) caption = g->title();
        if (auto* l = qobject_cast<QLabel*>(w)) caption = l->text();
        EXPECT_EQ(caption, c.caption);
    }

    for (QDateEdit* picker : {dialog.DateTimePicker1, dialog.DateTimePicker2}) {
        EXPECT_TRUE(picker->calendarPopup());
        EXPECT_EQ(picker->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    }
    // The state of a dialog nobody has filled in: two persons, the first male and the second
    // female. StartRun's dialog shows the form's fields instead.
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_TRUE(dialog.RadioButton1->isChecked());
    EXPECT_TRUE(dialog.RadioButton4->isChecked());
    EXPECT_FALSE(dialog.CheckBox2->isChecked());
    EXPECT_FALSE(dialog.CheckBox3->isChecked());

    // Tab order over the controls that take the focus by Tab.
    const std::vector<QWidget*> expected = {
        dialog.CheckBox1,       dialog.DateTimePicker1, dialog.RadioButton1, dialog.RadioButton2,
        dialog.DateTimePicker2, dialog.RadioButton3,    dialog.RadioButton4, dialog.CheckBox2,
        dialog.RadioButton5,    dialog.RadioButton6,    dialog.CheckBox3,    dialog.Button1,
        dialog.Button2};
    std::vector<QWidget*> order;
    // The focus chain is a ring that also holds widgets Tab does not stop at, so the walk filters
    // as it goes and ends once 13 controls are collected.
    for (QWidget* w = dialog.CheckBox1; order.size() < expected.size(); w = w->nextInFocusChain()) {
        // A widget with a focus proxy hands the focus on and is no stop of its own. Widgets
        // outside the expected list are passed over, so what is compared is the order of the
        // listed ones among themselves.
        if ((w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr && w != &dialog &&
            std::find(expected.begin(), expected.end(), w) != expected.end())
            order.push_back(w);
        // One full round is enough. If a listed control is missing from the chain, the loop would
        // otherwise not end; this way the shorter list fails the comparison.
        if (w->nextInFocusChain() == dialog.CheckBox1) break;
    }
    EXPECT_EQ(order, expected);
}

// The two boxes as clicked and what they must enable: person 2 follows "two" alone, twins needs
// "two" and "infant" together.
struct EnablingCase {
    bool two, infant;
    bool person2Enabled, twinsEnabled;
};

TEST(InputInfoRules, EnablingFollowsTwoPersonsAndInfant) {
    const EnablingCase cases[] = {
        {true, true, true, true},
        {true, false, true, false},
        {false, true, false, false},
        {false, false, false, false},
    };
    for (const EnablingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "two " << c.two << " infant " << c.infant);
        TFrmInputInfo dialog(nullptr);
        // setChecked also works on a disabled box, where click() would do nothing. The mark is set
        // first so that the end of the case can show that greying the box does not clear it.
        dialog.CheckBox2->setChecked(true);
        // Start from the opposite state, so both boxes are clicked into place.
        dialog.CheckBox1->setChecked(!c.two);
        dialog.CheckBox3->setChecked(!c.infant);
        dialog.CheckBox1->click();
        dialog.CheckBox3->click();
        EXPECT_EQ(dialog.DateTimePicker2->isEnabled(), c.person2Enabled);
        EXPECT_EQ(dialog.RadioButton3->isEnabled(), c.person2Enabled);
        EXPECT_EQ(dialog.RadioButton4->isEnabled(), c.person2Enabled);
        EXPECT_EQ(dialog.CheckBox2->isEnabled(), c.twinsEnabled);
        EXPECT_TRUE(dialog.CheckBox2->isChecked());  // grey keeps the check mark
        // Person 2 is greyed control by control. Disabling GroupBox2 itself would disable its
        // children too, Label3 among them.
        EXPECT_TRUE(dialog.GroupBox2->isEnabled());
        EXPECT_TRUE(dialog.Label3->isEnabled());
        EXPECT_TRUE(dialog.RadioButton1->isEnabled());
    }
}

// One click and the four button states it must lead to. In each row exactly one button per person
// is checked, and the two persons differ.
struct SexCase {
    const char* name;
    bool twoPersons;
    int click;         // 1..4: the radio button clicked
    bool expected[4];  // RadioButton1..4 checked afterwards
};

TEST(InputInfoRules, SexesStayOpposite) {
    const SexCase cases[] = {
        {"person 1 female", true, 2, {false, true, true, false}},
        {"person 1 female, person 2 disabled", false, 2, {false, true, true, false}},
        {"person 2 male", true, 3, {false, true, true, false}},
        {"person 1 male again", true, 1, {true, false, false, true}},
        {"person 2 female after person 1 female", true, 4, {true, false, false, true}},
    };
    for (const SexCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFrmInputInfo dialog(nullptr);
        QRadioButton* buttons[] = {dialog.RadioButton1, dialog.RadioButton2, dialog.RadioButton3,
                                   dialog.RadioButton4};
        // With one person the buttons of person 2 are disabled, yet they must still follow person
        // 1, as the second row expects.
        dialog.CheckBox1->setChecked(c.twoPersons);
        // Buttons 1 and 4 are checked in a new dialog, so clicking them at once would change
        // nothing. Checking button 2 first gives 2 and 3; clicking 4 must then bring back 1 and 4.
        if (c.click == 1 || c.click == 4) dialog.RadioButton2->setChecked(true);  // move away first
        // The case counts the buttons from 1, the array from 0.
        buttons[c.click - 1]->click();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(buttons[i]->isChecked(), c.expected[i]) << "RadioButton" << i + 1;
    }
}

TEST(InputInfoRules, CheckingACheckedButtonRunsNothing) {
    TFrmInputInfo dialog(nullptr);
    {
        // A state the rules never make: both men.
        const QSignalBlocker b3(dialog.RadioButton3);
        // Checking button 3 unchecks button 4, so both are silenced; a toggle signal from either
        // could start the rule that keeps the sexes opposite.
        const QSignalBlocker b4(dialog.RadioButton4);
        dialog.RadioButton3->setChecked(true);
    }
    ASSERT_TRUE(dialog.RadioButton1->isChecked());
    // click() emits clicked even though a checked radio button stays as it is, so a rule hung on
    // that signal would run here and move person 2 back to button 4.
    dialog.RadioButton1->click();
    dialog.RadioButton1->setChecked(true);
    EXPECT_TRUE(dialog.RadioButton3->isChecked());
    EXPECT_FALSE(dialog.RadioButton4->isChecked());
}

// --- StartRun through the main form ----------------------------------------------------

const QColor kBackground(20, 160, 60);
// Marks areas drawn by the old run. It differs from the background and from the grey surface, so a
// pixel tells whether its area was restored.
const QColor kShown(200, 0, 0);

// Gives each test a main form that still shows an old result, with values StartRun must replace on
// OK and leave alone on cancel.
class StartRunTest : public ::testing::Test {
  protected:
    // KeysAndButtonsAnswerTheDialog also calls this once per case, so it has to set up everything
    // a confirmed run changes and cannot rely on a new fixture.
    void SetUp() override {
        KioskServices services = standIns.services(dir.path());
        // Has to be set before the services are moved into the form. The default birth dates are
        // expected relative to this day.
        services.today = [] { return QDate(2024, 2, 29); };
        form = std::make_unique<TFrmMain>(std::move(services));
        // Right and Bottom lie just outside the area: 275 - 185 by 240 - 120 is the 90 x 120 that
        // the face pictures must have after OK.
        form->Face1Rect = Rect{185, 120, 275, 240};
        form->Face2Rect = Rect{185, 250, 275, 370};
        form->ResultRect = Rect{193, 107, 761, 506};
        form->BackgroundBitmap = QImage(1024, 768, QImage::Format_RGB32);
        form->BackgroundBitmap.fill(kBackground);
        form->Surface.resize(QSize(1024, 768), Qt::gray);
        // A result and two thumbnails on the screen, a run half done.
        for (const Rect& r : {form->ResultRect, form->Face1Rect, form->Face2Rect})
            form->Surface.fill(r.toQRect(), kShown);
        form->ScreenState = ScreenResult;
        form->FaceCount = 2;
        // A 10 x 10 picture cannot be mistaken for the 90 x 120 one that a confirmed start puts in
        // its place.
        form->Face1Bitmap = QImage(10, 10, QImage::Format_BGR888);
        form->Face1Bitmap.fill(Qt::white);
        form->Face2Bitmap = form->Face1Bitmap;
        // True here so that the reset to false on OK is visible.
        form->SelInamoratoed = true;
    }

    // Runs StartRun, answering its dialog with answer; false when no dialog opened.
    bool runWith(std::function<void(TFrmInputInfo&)> answer) {
        bool opened = false;
        // Registered before StartRun, because the answer has to run while StartRun is still inside
        // the dialog. The handler writes opened by reference, and it is read after StartRun has
        // returned.
        whenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmInputInfo*>(modal);
            opened = dialog != nullptr;
            if (!dialog) {
                // Some other window came up. Closing it lets StartRun go on, and the false result
                // then fails the caller's assertion.
                modal->close();
                return;
            }
            answer(*dialog);
            // Whatever the answer did, the dialog must not stay open and hang the test.
            if (dialog->isVisible()) {
                // ADD_FAILURE records the failure without leaving the handler, so reject() still
                // runs and ends the modal loop.
                ADD_FAILURE() << "dialog still open";
                dialog->reject();
            }
        });
        form->StartRun();
        return opened;
    }

    // A snapshot of the nine form fields the dialog can affect. It is filled by position, and
    // seven members in a row are bool, so a changed order compiles and mixes the values up; keep
    // inputs() and the expected lists in step.
    struct Inputs {
        bool two, sex1, sex2, testSex, twins, baby, partner;
        QDate b1, b2;
        // A new member must be added here as well, or a difference in it goes unnoticed.
        friend bool operator==(const Inputs& a, const Inputs& b) {
            return a.two == b.two && a.sex1 == b.sex1 && a.sex2 == b.sex2 &&
                   a.testSex == b.testSex && a.twins == b.twins && a.baby == b.baby &&
                   a.partner == b.partner && a.b1 == b.b1 && a.b2 == b.b2;
        }
    };
    Inputs inputs() const {
        return {form->TestTwoed,      form->Sexed1,    form->Sexed2,
                form->TestSex,        form->Testtwins, form->Babyed,
                form->SelInamoratoed, form->Birthday1, form->Birthday2};
    }

    // Members are destroyed in reverse order, so the form goes first, while the services and the
    // folder it was given still exist.
    QTemporaryDir dir;
    KioskStandIns standIns;
    std::unique_ptr<TFrmMain> form;
};

// Apart from TestSex, the flags set here are the opposite of what a new dialog shows, so a control
// StartRun forgot to fill would be noticed.
TEST_F(StartRunTest, DialogOpensWithTheCurrentInputs) {
    form->TestTwoed = false;
    form->Sexed1 = false;
    form->Sexed2 = true;
    form->TestSex = false;
    form->Testtwins = true;
    form->Babyed = true;
    ASSERT_TRUE(runWith([](TFrmInputInfo& d) {
        EXPECT_FALSE(d.CheckBox1->isChecked());
        // Counted back from 2024-02-29: 20 years give 2004-02-29, and 19 years give 2005, which
        // has no 29 February, hence the 28th.
        EXPECT_EQ(d.DateTimePicker1->date(), QDate(2004, 2, 29));
        EXPECT_EQ(d.DateTimePicker2->date(), QDate(2005, 2, 28));
        EXPECT_TRUE(d.RadioButton2->isChecked());
        EXPECT_TRUE(d.RadioButton3->isChecked());
        EXPECT_TRUE(d.RadioButton6->isChecked());
        EXPECT_TRUE(d.CheckBox2->isChecked());
        EXPECT_FALSE(d.CheckBox2->isEnabled());  // one person: no twins
        EXPECT_TRUE(d.CheckBox3->isChecked());
        EXPECT_FALSE(d.RadioButton3->isEnabled());
        EXPECT_TRUE(d.isModal());
        d.Button2->click();
    }));
}

TEST_F(StartRunTest, OkCopiesEveryFieldBackAndOpensTheLiveVideo) {
    ASSERT_TRUE(runWith([](TFrmInputInfo& d) {
        // click() toggles, so the result rests on a new form opening the dialog with two persons
        // checked, and likewise with the infant box checked further down.
        d.CheckBox1->click();  // one person
        d.DateTimePicker1->setDate(QDate(1990, 5, 6));
        // Person 2 is greyed by now, but the date can still be set from code, and OK must copy it
        // back all the same.
        d.DateTimePicker2->setDate(QDate(1991, 7, 8));
        d.RadioButton2->click();  // person 1 female, so person 2 male
        d.RadioButton6->click();
        d.CheckBox3->click();  // no infant
        d.Button1->click();
    }));
    // In the order of Inputs: one person, female, the other male, a girl wished, no twins, no
    // infant, and the partner flag cleared from the true that SetUp gave it.
    const Inputs expected{
        false, false, true, false, false, false, false, QDate(1990, 5, 6), QDate(1991, 7, 8)};
    EXPECT_EQ(inputs(), expected);
    EXPECT_EQ(form->FaceCount, 0);
    EXPECT_EQ(form->ScreenState, ScreenLiveVideo);
    // Both old thumbnails must be replaced by plain blue pictures; the two pixels are opposite
    // corners of 90 x 120.
    for (const QImage* face : {&form->Face1Bitmap, &form->Face2Bitmap}) {
        EXPECT_EQ(face->size(), QSize(90, 120));
        EXPECT_EQ(face->pixelColor(0, 0), QColor(0, 0, 255));
        EXPECT_EQ(face->pixelColor(89, 119), QColor(0, 0, 255));
    }
    for (const Rect& r : {form->ResultRect, form->Face1Rect, form->Face2Rect}) {
        // The first and last pixel inside each area, for Face1Rect (185, 120) and (274, 239), must
        // show the background again and not the red of the old run.
        EXPECT_EQ(form->Surface.pixel(r.Left, r.Top), kBackground);
        EXPECT_EQ(form->Surface.pixel(r.Right - 1, r.Bottom - 1), kBackground);
    }
}

TEST_F(StartRunTest, GreyTwinsKeepTheirCheckMark) {
    struct Case {
        const char* name;
        // What the form must hold after OK, not what the dialog starts with.
        bool two, baby;
        std::function<void(TFrmInputInfo&)> after;  // run after twins is checked
    };
    const Case cases[] = {
        {"two-person unchecked", false, true, [](TFrmInputInfo& d) { d.CheckBox1->click(); }},
        {"infant unchecked", true, false, [](TFrmInputInfo& d) { d.CheckBox3->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round's OK wrote its answers into the form, so the fields are set again.
        // Both must be true here, as the twins box is otherwise disabled and click() would not
        // check it.
        form->TestTwoed = true;
        form->Babyed = true;
        form->Testtwins = false;
        ASSERT_TRUE(runWith([&c](TFrmInputInfo& d) {
            d.CheckBox2->click();
            c.after(d);
            EXPECT_FALSE(d.CheckBox2->isEnabled());
            EXPECT_TRUE(d.CheckBox2->isChecked());
            d.Button1->click();
        }));
        // A greyed twins box is still copied as true, so Testtwins may be set while TestTwoed is
        // false; code that reads it has to look at TestTwoed too.
        EXPECT_TRUE(form->Testtwins);
        EXPECT_EQ(form->TestTwoed, c.two);
        EXPECT_EQ(form->Babyed, c.baby);
    }
}

// Gives the target the real keyboard focus before the key is sent, because what Enter or Esc does
// may depend on where the focus is.
void focusAndPress(TFrmInputInfo& d, QWidget* target, int key,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    d.activateWindow();
    // QApplication::focusWidget() is null until the window is active, so the wait comes before the
    // focus is read.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d, hangBoundMs(5000)));
    target->setFocus(Qt::OtherFocusReason);
    // The focus may land on a child of the target, such as an editor inside a date picker, so the
    // key goes to whichever widget really has it.
    QWidget* receiver = QApplication::focusWidget();
    // A failed ASSERT leaves this helper only. The caller carries on, and runWith then rejects the
    // dialog that is still open.
    ASSERT_NE(receiver, nullptr);
    EXPECT_TRUE(receiver == target || target->isAncestorOf(receiver));
    QTest::keyClick(receiver, static_cast<Qt::Key>(key), modifiers);
}

// One way to end the dialog, and whether it must count as OK.
struct AnswerCase {
    const char* name;
    std::function<void(TFrmInputInfo&)> answer;
    bool confirms;
};

TEST_F(StartRunTest, KeysAndButtonsAnswerTheDialog) {
    const AnswerCase cases[] = {
        {"button 取消", [](TFrmInputInfo& d) { d.Button2->click(); }, false},
        {"Esc", [](TFrmInputInfo& d) { focusAndPress(d, d.CheckBox1, Qt::Key_Escape); }, false},
        {"F7 in a date picker",
         [](TFrmInputInfo& d) { focusAndPress(d, d.DateTimePicker1, Qt::Key_F7); }, false},
        {"Enter on 取消", [](TFrmInputInfo& d) { focusAndPress(d, d.Button2, Qt::Key_Return); },
         false},
        {"window closed", [](TFrmInputInfo& d) { d.close(); }, false},
        {"Enter on 确定", [](TFrmInputInfo& d) { focusAndPress(d, d.Button1, Qt::Key_Return); },
         true},
        {"Enter in a date picker",
         [](TFrmInputInfo& d) { focusAndPress(d, d.DateTimePicker1, Qt::Key_Return); }, true},
        {"keypad Enter on a check box",
         [](TFrmInputInfo& d) { focusAndPress(d, d.CheckBox3, Qt::Key_Enter, Qt::KeypadModifier); },
         true},
        {"Enter on a radio button",
         [](TFrmInputInfo& d) { focusAndPress(d, d.RadioButton5, Qt::Key_Return); }, true},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a new form; after a confirmed case the old one holds changed
        // inputs and a cleared result.
        SetUp();
        const Inputs before = inputs();
        // The whole picture is kept, so a cancelled dialog is held to leaving every pixel as it
        // was.
        const QImage screen = form->Surface.image();
        ASSERT_TRUE(runWith([&c](TFrmInputInfo& d) {
            // Without these two clicks a cancel that wrongly copied the fields back would store
            // the values already there and pass.
            d.CheckBox1->click();  // an answer that would change the inputs
            d.RadioButton6->click();
            c.answer(d);
        }));
        if (c.confirms) {
            EXPECT_FALSE(form->TestTwoed);
            EXPECT_FALSE(form->TestSex);
            EXPECT_EQ(form->ScreenState, ScreenLiveVideo);
            EXPECT_EQ(form->FaceCount, 0);
        } else {
            EXPECT_EQ(inputs(), before);
            EXPECT_EQ(form->ScreenState, ScreenResult);
            EXPECT_EQ(form->FaceCount, 2);
            EXPECT_EQ(form->Face1Bitmap.size(), QSize(10, 10));
            EXPECT_EQ(form->Surface.image(), screen);
        }
    }
}

// The birth dates read as the Chinese short date whatever the machine's locale.
TEST(InputInfoLayout, BirthDatesInChineseShortDate) {
    // A default-constructed QLocale takes the current default, which is kept here to be put back
    // at the end.
    const QLocale before;
    for (const QLocale& machine :
         {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
          QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Chinese, QLocale::China)}) {
        SCOPED_TRACE(machine.name().toStdString());
        // Set before the dialog is built, since a widget takes the default locale when it is
        // created.
        QLocale::setDefault(machine);
        TFrmInputInfo dialog(nullptr);
        dialog.DateTimePicker1->setDate(QDate(2006, 12, 16));
        // One-digit month and day, so a format without leading zeros would show as 2007-1-5 and
        // fail.
        dialog.DateTimePicker2->setDate(QDate(2007, 1, 5));
        EXPECT_EQ(dialog.DateTimePicker1->text(), QStringLiteral("2006-12-16"));
        EXPECT_EQ(dialog.DateTimePicker2->text(), QStringLiteral("2007-01-05"));
    }
    // The default locale belongs to the whole process and would otherwise carry over into later
    // tests.
    QLocale::setDefault(before);
}

// Neither button is the default: "确定" has no default frame when the dialog opens, nor
// after the focus has passed over the buttons.
TEST(InputInfoKeys, NeitherButtonIsTheDefault) {
    TFrmInputInfo dialog(nullptr);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, hangBoundMs(5000)));
    EXPECT_FALSE(dialog.Button1->isDefault());
    EXPECT_FALSE(dialog.Button2->isDefault());
    // In a QDialog an auto-default push button becomes the default as soon as it gets the focus,
    // so each button is focused in turn, and Button1 a second time after Button2.
    for (QPushButton* button : {dialog.Button1, dialog.Button2, dialog.Button1}) {
        button->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(dialog.Button1->isDefault());
        EXPECT_FALSE(dialog.Button2->isDefault());
    }
    dialog.CheckBox1->setFocus(Qt::TabFocusReason);
    // Leaving the buttons for another control is a further moment at which Qt may pass the default
    // on.
    EXPECT_FALSE(dialog.Button1->isDefault());
    // Moving the focus must not have answered the dialog.
    EXPECT_TRUE(dialog.isVisible());
}

TEST(InputInfoKeys, OtherKeysMeanNothing) {
    TFrmInputInfo dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, hangBoundMs(5000)));
    for (int key : {Qt::Key_F2, Qt::Key_F9, Qt::Key_Space, Qt::Key_A}) {
        // Focused again for each key, so that one key's effect on the focus does not carry over to
        // the next. Space may toggle the box; what matters is that the dialog stays open.
        dialog.CheckBox3->setFocus();
        QTest::keyClick(dialog.CheckBox3, static_cast<Qt::Key>(key));
        EXPECT_TRUE(dialog.isVisible()) << key;
        // result() is already Rejected before any key, so this line can only catch an acceptance;
        // a cancel shows in the visibility check above it.
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << key;
    }
}

}  // namespace
