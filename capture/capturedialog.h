#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

// The video source and video format dialogs: a title, a list to choose one line from and two
// buttons. Enter confirms from any control; F7 and Esc cancel. The main form fills it before
// exec() and reads choice() afterwards.
class TFrmCaptureChoice : public QDialog {
  public:
    TFrmCaptureChoice(const QString& title, const QStringList& lines, int current,
                      QWidget* parent = nullptr);

    int choice() const;  // the selected line, -1 for none

    QListWidget* ListBox1;
    QPushButton* Button1;  // OK
    QPushButton* Button2;  // Cancel

  protected:
    void showEvent(QShowEvent* event) override;
};
