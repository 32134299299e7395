#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QShowEvent;

// The kiosk's yes-or-no question, answered from the keypad's neighbourhood: Enter presses the
// focused button ("确定" when it opens), F7 and Esc cancel. Centred on the screen.
class TFrmMessageBox : public QDialog {
    Q_OBJECT

  public:
    explicit TFrmMessageBox(QWidget* parent = nullptr);

    // Modal results: the close box gives 0.
    static constexpr int ResultOk = 1;
    static constexpr int ResultCancel = 2;

    QLabel* Label1;        // the question
    QLabel* Image1;        // the question icon
    QPushButton* Button1;  // "确定"
    QPushButton* Button2;  // "取消"

    // Makes the box as wide as labelWidth needs and as tall as Label1's text then is, the
    // buttons under it: for a question of several lines (the printer's).
    void fitText(int labelWidth);

  protected:
    void showEvent(QShowEvent* event) override;
};

// The 32 x 32 question icon: a white question mark on a blue disc, in 16 colours.
QImage questionIcon();
