#include "platform/errorbox.h"

#include <QMessageBox>
#include <QString>

namespace {
std::function<void(const QString&)>& handler() {
    static std::function<void(const QString&)> h;
    return h;
}
}  // namespace

void setErrorBoxHandler(std::function<void(const QString&)> h) {
    handler() = std::move(h);
}

void showErrorBox(const QString& text) {
    if (handler()) {
        handler()(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmora"), text, QMessageBox::Ok);
    box.exec();
}
