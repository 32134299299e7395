// The partner photo: a whole picture from a file becomes the second face of a one-person run.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "app/mainform.h"
#include "platform/errors.h"
#include "platform/jpeg.h"

namespace {
QString askForPartnerPhoto(QWidget* parent) {
    // No folder of its own: the dialog opens in the process's current directory.
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(QDir::currentPath());
    dialog.setNameFilters({QStringLiteral("JPEG Image File (*.jpg)"),
                           QStringLiteral("JPEG Image File (*.jpeg)"),
                           QStringLiteral("Bitmaps (*.bmp)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

QImage readPartnerPhoto(const QString& path) {
    if (QFileInfo(path).suffix().toLower() == QLatin1String("bmp")) {
        QImage picture;
        if (!picture.load(path, "BMP"))
            throw KioskError(QStringLiteral("%1 is not a valid bitmap").arg(path));
        return picture.convertToFormat(QImage::Format_BGR888);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KioskError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    return decodeJpeg(file.readAll());
}
}  // namespace

void TFrmMain::LoadPartnerPhoto() {
    if (TestTwoed) return;
    NoteActivity();
    // Not set back afterwards: every other path of the kiosk starts from ProgramDir. A
    // missing folder leaves the current directory where it was.
    QDir::setCurrent(ProgramDir + (Sexed1 ? QStringLiteral("photo1") : QStringLiteral("photo2")));
    const QString path =
        ChoosePartnerPhotoFile ? ChoosePartnerPhotoFile() : askForPartnerPhoto(this);
    if (path.isEmpty()) return;
    // Read completely before anything changes, so a damaged file leaves the run as it was.
    Face2Bitmap = readPartnerPhoto(path);
    SelInamoratoed = true;
}
