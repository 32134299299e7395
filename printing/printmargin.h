#pragma once

#include <QDialog>
#include <QSpinBox>

class QLabel;
class QPushButton;

// An integer box stepping by 1 with no lower or upper limit. It takes digits (from the keypad
// too, whatever the NumLock state), the signs, the decimal separator and control characters,
// and beeps at anything else; it shows its value as plain digits, without group separators,
// and whatever the text, integerValue() reads it as an integer, and a text that is not one
// (empty, "-", "1.5", beyond 32 bits) reads as 0.
class MarginSpinBox : public QSpinBox {
    Q_OBJECT

  public:
    explicit MarginSpinBox(QWidget* parent = nullptr);
    int integerValue() const;

    static bool isAcceptedCharacter(QChar c);
    static int readInteger(const QString& text);

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The margin dialog: four margins in millimetres and the current paper. Enter confirms from
// any control (modal result 1); Esc, F7, the cancel button and the close box cancel (2).
class TFrmPrintMargin : public QDialog {
    Q_OBJECT

  public:
    explicit TFrmPrintMargin(QWidget* owner = nullptr);

    // The controls keep the kiosk's numbered names; what each one is:
    QLabel* Label1;            // "左边距："
    QLabel* Label2;            // "右边距："
    QLabel* Label3;            // "上边距："
    QLabel* Label4;            // "下边距："
    MarginSpinBox* SpinEdit1;  // left
    MarginSpinBox* SpinEdit2;  // right
    MarginSpinBox* SpinEdit3;  // top
    MarginSpinBox* SpinEdit4;  // bottom
    QLabel* LblPaper;
    QPushButton* Button1;  // "确定"
    QPushButton* Button2;  // "取消"

    void reject() override;  // the close box cancels with modal result 2
};
