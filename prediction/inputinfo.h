#pragma once

#include <QDialog>

#include "prediction/runinputs.h"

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
// Enter confirms, F7 and Esc cancel from any control (platform/dialogkeys.h), except that a
// focused push button takes Enter itself.
class TFrmInputInfo : public QDialog {
    Q_OBJECT

  public:
    explicit TFrmInputInfo(QWidget* owner);

    // The controls set from a run's inputs (each sex button's rule runs as a click would),
    // then the enabling rules; and the inputs the controls hold (SelInamoratoed false: a new
    // run starts without a partner photo).
    void ShowInputs(const RunInputs& inputs);
    RunInputs Inputs() const;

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

    // The controls keep the kiosk's numbered names; what each one is:
    QCheckBox* CheckBox1;        // "预测两个人": a couple (TestTwoed)
    QGroupBox* GroupBox1;        // person 1
    QLabel* Label1;              // "出生年月："
    QDateEdit* DateTimePicker1;  // person 1's birth date (Birthday1)
    QLabel* Label2;              // "性别："
    QRadioButton* RadioButton1;  // person 1 "男" (Sexed1)
    QRadioButton* RadioButton2;  // person 1 "女"
    QGroupBox* GroupBox2;        // person 2
    QLabel* Label3;              // "出生年月："
    QDateEdit* DateTimePicker2;  // person 2's birth date (Birthday2)
    QLabel* Label4;              // "性别："
    QRadioButton* RadioButton3;  // person 2 "男" (Sexed2)
    QRadioButton* RadioButton4;  // person 2 "女"
    QGroupBox* GroupBox3;        // the wished child
    QCheckBox* CheckBox2;        // "双胞胎": twins (Testtwins)
    QRadioButton* RadioButton5;  // child "男" (TestSex)
    QRadioButton* RadioButton6;  // child "女"
    QCheckBox* CheckBox3;        // "婴儿": an infant (Babyed)
    QPushButton* Button1;        // "确定"
    QPushButton* Button2;        // "取消"

  protected:
    void showEvent(QShowEvent* event) override;
};
