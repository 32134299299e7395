/*
 * Builds a fixed-size list dialog that closes by button, key or double click and leaves the chosen
 * row for the caller to read.
 */
#include "capture/capturedialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/dialogkeys.h"
#include "platform/windowhold.h"

TFrmCaptureChoice::TFrmCaptureChoice(const QString& title, const QStringList& lines, int current,
                                     QWidget* parent)
    : QDialog(parent) {
    useKioskDialogFrame(*this);
    setWindowTitle(title);
    ListBox1 = new QListWidget(this);
    ListBox1->addItems(lines);
    // With three lines, a current of -1 or 3 falls back to row 0; an empty list selects nothing.
    if (current >= 0 && current < lines.size())
        ListBox1->setCurrentRow(current);
    else if (!lines.isEmpty())
        ListBox1->setCurrentRow(0);
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1);
    layout->addLayout(buttons);
    // The list and the buttons would take Enter for themselves; Enter confirms from any
    // control, "取消" included.
    useKioskDialogKeys(*this, {});
    setFixedSize(360, 240);
    ListBox1->setFocus();
}

int TFrmCaptureChoice::choice() const {
    // The row stays selected after a cancel too, so the dialog's result must be checked first.
    return ListBox1->currentRow();
}

void TFrmCaptureChoice::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored,
    // and must not move the dialog.
    if (!event->spontaneous()) centreOnScreen(*this);
}
