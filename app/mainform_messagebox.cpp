// The kiosk's yes-or-no question on the main form.
#include <QLabel>

#include "app/mainform.h"
#include "app/messagebox.h"

bool TFrmMain::AskConfirmation(const QString& text, const QString& caption) {
    // Owned by the form, so the window system keeps it in front; it centres itself.
    TFrmMessageBox dialog(this);
    dialog.setWindowTitle(caption);
    dialog.Label1->setText(QStringLiteral("  ") + text);
    const int result = dialog.exec();
    // The close box rejects (0); only OK confirms.
    return result == TFrmMessageBox::ResultOk;
}
