#include "printing/printmargin.h"

#include <climits>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include "platform/dialogkeys.h"
#include "platform/keymap.h"
#include "printing/selectpaper.h"

namespace {
constexpr int kOk = 1, kCancel = 2;
}  // namespace

// --- MarginSpinBox ---------------------------------------------------------------------

MarginSpinBox::MarginSpinBox(QWidget* parent) : QSpinBox(parent) {
    setRange(INT_MIN, INT_MAX);
    setSingleStep(1);
}

bool MarginSpinBox::isAcceptedCharacter(QChar c) {
    if (c.unicode() < 32) return c.unicode() != '\r';  // control characters except Enter
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
           c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLocale().decimalPoint().at(0);
}

int MarginSpinBox::readInteger(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

int MarginSpinBox::integerValue() const {
    return readInteger(lineEdit()->text());
}

QValidator::State MarginSpinBox::validate(QString&, int&) const {
    // Any text may stand while it is typed ("-", "", "1.5"); it reads as an integer or 0.
    return QValidator::Acceptable;
}

int MarginSpinBox::valueFromText(const QString& text) const {
    return readInteger(text);
}

QString MarginSpinBox::textFromValue(int value) const {
    // Qt's own text groups the digits of large values, and its removal of the separators
    // misses the lowest integer, whose text then reads back as 0.
    return QString::number(value);
}

void MarginSpinBox::keyPressEvent(QKeyEvent* event) {
    const QChar digit = keypadDigitFor(*event);
    if (!digit.isNull()) {
        lineEdit()->insert(QString(digit));
        event->accept();
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && !isAcceptedCharacter(text.at(0))) {
        QApplication::beep();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

// --- TFrmPrintMargin -------------------------------------------------------------------

TFrmPrintMargin::TFrmPrintMargin(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmPrintMargin"));
    setUpPrintDialog(*this, QSize(318, 159), QStringLiteral("打印边距设置"));

    auto label = [this](const char* name, const QString& text, int left, int top) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    auto spin = [this](const char* name, int left, int top) {
        auto* s = new MarginSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setGeometry(left, top, 54, 23);
        return s;
    };
    Label1 = label("Label1", QStringLiteral("左边距："), 24, 24);
    SpinEdit1 = spin("SpinEdit1", 80, 18);
    Label2 = label("Label2", QStringLiteral("右边距："), 23, 57);
    SpinEdit2 = spin("SpinEdit2", 79, 51);
    Label3 = label("Label3", QStringLiteral("上边距："), 168, 24);
    SpinEdit3 = spin("SpinEdit3", 224, 18);
    Label4 = label("Label4", QStringLiteral("下边距："), 168, 56);
    SpinEdit4 = spin("SpinEdit4", 224, 50);

    LblPaper = label("LblPaper", QString(), 24, 97);
    QPalette blue = LblPaper->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    LblPaper->setPalette(blue);

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(130, 93, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { done(kOk); });

    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(206, 93, 75, 25);
    connect(Button2, &QPushButton::clicked, this, [this] { done(kCancel); });
    // Neither is the dialog's default button: with auto-default on, Qt would draw the default
    // frame on "确定" while the focus is in a margin box. Enter confirms from any control.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);

    // Enter confirms from every control, the cancel button included; F7 and Esc cancel.
    useKioskDialogKeys(*this, {.confirm = [this] { done(kOk); }});
    SpinEdit1->setFocus();
}

void TFrmPrintMargin::reject() {
    done(kCancel);
}
