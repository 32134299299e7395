#include "printing/selectpaper.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/dialogkeys.h"
#include "platform/fonts.h"
#include "platform/keymap.h"
#include "platform/windowhold.h"
#include "printing/printlayout.h"

namespace {
// The original platform's dialog frame around the client area: 3 pixels on each side and
// a 19-pixel caption bar, so an outer size of 347 x 138 leaves a client of 341 x 113.
constexpr int kFrameWidth = 3 + 3;
constexpr int kFrameHeight = 3 + 19 + 3;
}  // namespace

void setUpPrintDialog(QDialog& dialog, const QSize& outerSize, const QString& caption) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    useKioskDialogFrame(dialog);
    dialog.setWindowTitle(caption);
    dialog.setFont(songFont(14));
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    dialog.setPalette(palette);
    dialog.setAutoFillBackground(true);
    dialog.setFixedSize(outerSize.width() - kFrameWidth, outerSize.height() - kFrameHeight);
    // Centred on the screen, not on the owner; moving it here also keeps QDialog from
    // placing it over its parent.
    centreOnScreen(dialog, outerSize);
}

TFrmSelectPaper::TFrmSelectPaper(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmSelectPaper"));
    setUpPrintDialog(*this, QSize(347, 138), QStringLiteral("请选择打印纸张"));

    Label1 = new QLabel(QStringLiteral("A6:输入1 ,A5:输入2 ,A4:输入3   "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(24, 14, 217, 14);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(24, 45, 142, 22);

    Button1 = new QPushButton(QStringLiteral("确认"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(214, 46, 50, 22);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(265, 46, 50, 22);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // Neither is the dialog's default button: with auto-default on, Qt would draw the default
    // frame on "确认" while the focus is in the box.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(24, 80, 42, 14);
    QPalette blue = Label2->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label2->setPalette(blue);

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
    // The box takes only digits (eventFilter).
    Edit1->installEventFilter(this);
    // Enter in the box confirms the digit typed; on a button it presses that button, as in
    // the kiosk's other dialogs (Tab to "取消" and Enter cancels). F7 and Esc cancel.
    useKioskDialogKeys(*this,
                       {.confirm = [this] { Button1Click(); }, .enterPressesFocusedButton = true});
    Edit1->setFocus();
}

void TFrmSelectPaper::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFrmSelectPaper::FormShow() {
    Label2->setText(paperCaption(PaperType));
    Label2->adjustSize();  // the label grows to its text from its designed corner
    Edit1->setText(QString::number(PaperType));
    Edit1->selectAll();  // a typed digit replaces it
}

void TFrmSelectPaper::Edit1KeyPress(QChar& key) {
    // Punctuation (33 to 47) and everything above the digit 9 are dropped; the digits, the
    // space and control characters such as Backspace pass.
    const char16_t code = key.unicode();
    if ((code >= 33 && code <= 47) || code > 57) key = QChar();
}

void TFrmSelectPaper::Button1Click() {
    const QString text = Edit1->text();
    if (text == QLatin1String("1"))
        PaperType = 1;
    else if (text == QLatin1String("2"))
        PaperType = 2;
    else if (text == QLatin1String("3"))
        PaperType = 3;
    else {
        Edit1->clear();
        return;
    }
    accept();
}

void TFrmSelectPaper::Button2Click() {
    reject();
}

bool TFrmSelectPaper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != Edit1)
        return QDialog::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // With NumLock off the keypad types its digits here as on the main form.
    QChar digit = keypadDigitFor(*keyEvent);
    if (!digit.isNull()) {
        Edit1KeyPress(digit);
        if (!digit.isNull()) Edit1->insert(QString(digit));
        return true;
    }
    if (!keyEvent->text().isEmpty()) {
        QChar character = keyEvent->text().at(0);
        Edit1KeyPress(character);
        if (character.isNull()) return true;
    }
    return false;
}
