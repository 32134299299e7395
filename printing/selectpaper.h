#pragma once

#include <cstdint>

#include <QDialog>

class QChar;
class QLabel;
class QLineEdit;
class QPushButton;
class QSize;

// The paper dialog: the attendant types 1 (A6), 2 (A5) or 3 (A4) and confirms with Enter;
// F7 and Esc cancel. The owner fills PaperType before exec() and reads it back when exec()
// returns Accepted.
class TFrmSelectPaper : public QDialog {
    Q_OBJECT

  public:
    explicit TFrmSelectPaper(QWidget* owner = nullptr);

    // The controls keep the kiosk's numbered names; what each one is:
    QLabel* Label1;        // "A6:输入1 ,A5:输入2 ,A4:输入3"
    QLineEdit* Edit1;      // the digit typed
    QPushButton* Button1;  // "确认"
    QPushButton* Button2;  // "取消"
    QLabel* Label2;        // the current paper, "当前纸张:A6"

    uint8_t PaperType = 1;  // the paper shown when the dialog opens, the one confirmed after

    void FormShow();
    // Clears the character when the box refuses it.
    void Edit1KeyPress(QChar& key);
    void Button1Click();
    void Button2Click();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The look both print dialogs share: caption, a fixed size that gives the stated outer size
// on the original platform's dialog frame, font "宋体" 14 pixels high, the button face as
// background, no maximise box, and a place centred on the screen.
void setUpPrintDialog(QDialog& dialog, const QSize& outerSize, const QString& caption);
