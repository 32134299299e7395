#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// "输入信息": who is predicted (one person or a couple, birth dates, sexes) and which child
// is wished. The main form fills the controls before exec() and reads them after; the dialog
// itself keeps only the rules that tie its controls together.
//
// Enter confirms and F7 cancels from any control (the form sees keys first), except that a
// focused push button takes Enter itself; Esc presses "取消".
class TFrmInputInfo : public QDialog {
    Q_OBJECT

  public:
    explicit TFrmInputInfo(QWidget* owner);

    // Enabling rules: person 2's date and sex follow "预测两个人"; "双胞胎" is offered only
    // for a couple wishing an infant, and keeps its check mark while it is grey.
    void CheckBox1Click();
    void CheckBox3Click();
    // Sex rules: the two people are always of opposite sex. Each runs when its button
    // becomes checked, by the user or by code; checking a checked button runs nothing.
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    // Returns true when the key was the dialog's own (it has acted on it).
    bool FormKeyDown(int key);

    QCheckBox* CheckBox1;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QDateEdit* DateTimePicker1;
    QLabel* Label2;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QGroupBox* GroupBox2;
    QLabel* Label3;
    QDateEdit* DateTimePicker2;
    QLabel* Label4;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton4;
    QGroupBox* GroupBox3;
    QCheckBox* CheckBox2;
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton6;
    QCheckBox* CheckBox3;
    QPushButton* Button1;
    QPushButton* Button2;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
