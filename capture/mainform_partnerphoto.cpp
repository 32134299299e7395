// The partner photo: a whole picture from a file becomes the second face of a one-person run.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QUrl>

#include "app/mainform.h"
#include "capture/partnerphotofile.h"
#include "platform/dialogkeys.h"
#include "platform/errors.h"
#include "platform/keymap.h"
#include "platform/windowhold.h"

namespace {

// Shows the photos of the folder and the folders above it (the view needs them to reach
// the folder), nothing else: no other folder, no hidden file, no FIFO or device.
class PhotoFolderFilter : public QSortFilterProxyModel {
  public:
    PhotoFolderFilter(const QString& root, QObject* parent)
        : QSortFilterProxyModel(parent), root_(root) {}

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return false;
        const QString path = files->filePath(files->index(row, 0, parent));
        if (path == root_ ||
            root_.startsWith(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/')))
            return true;
        return isOfferedPartnerPhoto(path, root_);
    }

  private:
    QString root_;
};

// The picture dialog of the partner photo. The attendant can only look and choose: it is
// read-only (no rename, delete or new folder, whatever the keys), stays in the photo folder
// (every way to another folder leads back to it) and accepts only a photo of that folder,
// typed or clicked.
class PartnerPhotoDialog : public QFileDialog {
  public:
    PartnerPhotoDialog(const QString& folder, QWidget* parent)
        : QFileDialog(parent), root_(QFileInfo(folder).canonicalFilePath()) {
        useKioskDialogFrame(*this);
        setOptions(QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog |
                   QFileDialog::DontUseCustomDirectoryIcons);
        setFileMode(QFileDialog::ExistingFile);
        setAcceptMode(QFileDialog::AcceptOpen);
        setFilter(QDir::Files | QDir::NoDotAndDotDot);
        setProxyModel(new PhotoFolderFilter(root_, this));
        setDirectory(root_);
        setSidebarUrls({QUrl::fromLocalFile(root_)});
        setHistory({});
        setNameFilters({QStringLiteral("JPEG Image File (*.jpg)"),
                        QStringLiteral("JPEG Image File (*.jpeg)"),
                        QStringLiteral("Bitmaps (*.bmp)")});
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& dir) {
            if (QFileInfo(dir).canonicalFilePath() != root_) setDirectory(root_);
        });
        // The history keys (Alt+Left) change the folder without saying so: watch the model.
        if (auto* files = findChild<QFileSystemModel*>())
            connect(
                files, &QFileSystemModel::rootPathChanged, this,
                [this](const QString& path) {
                    if (QFileInfo(path).canonicalFilePath() != root_) setDirectory(root_);
                },
                Qt::QueuedConnection);
        for (const char* name :
             {"backButton", "forwardButton", "toParentButton", "newFolderButton"})
            if (auto* button = findChild<QToolButton*>(QLatin1String(name))) button->hide();
        if (auto* lookIn = findChild<QComboBox*>(QStringLiteral("lookInCombo")))
            lookIn->setEnabled(false);
        // No context menu: it would offer hidden files and a new folder.
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
            view->setContextMenuPolicy(Qt::NoContextMenu);
        // F7 and Esc cancel as in every dialog of the kiosk, from whichever control has the
        // focus. Enter stays the file dialog's own, which opens a folder or takes the photo.
        for (QWidget* control : findChildren<QWidget*>()) control->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (dialogKeyFor(virtualKeyFor(*key)) == DialogKey::Cancel) {
                reject();
                return true;
            }
        }
        return QFileDialog::eventFilter(watched, event);
    }

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && isOfferedPartnerPhoto(chosen.constFirst(), root_)) {
            QFileDialog::accept();
            return;
        }
        // A typed folder, a path elsewhere, a device or FIFO: back to the folder, nothing read.
        setDirectory(root_);
        selectFile(QString());
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        if (event->spontaneous()) return;
        // It opens at the size its layout asks and keeps it, as every dialog of the kiosk does.
        setSizeGripEnabled(false);
        setFixedSize(size());
        centreOnScreen(*this);
    }

  private:
    QString root_;
};

QString askForPartnerPhoto(const QString& folder, QWidget* parent) {
    PartnerPhotoDialog dialog(folder, parent);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace

void TFrmMain::LoadPartnerPhoto() {
    if (TestTwoed) return;
    NoteActivity();
    const QString folder =
        ProgramDir + (Sexed1 ? QStringLiteral("photo1") : QStringLiteral("photo2"));
    // Not set back afterwards: every other path of the kiosk starts from ProgramDir. A
    // missing folder leaves the current directory where it was.
    QDir::setCurrent(folder);
    QString path;
    if (services_.choosePartnerPhoto) {
        path = services_.choosePartnerPhoto(folder);
    } else {
        // The dialog shows only the photo folder, so without one it has nothing to offer.
        if (!QFileInfo(folder).isDir())
            throw KioskError(photoFolderMissingText(QFileInfo(folder).absoluteFilePath()));
        path = askForPartnerPhoto(folder, this);
    }
    if (path.isEmpty()) return;
    // Read completely before anything changes, so a damaged file leaves the run as it was.
    Face2Bitmap = readPartnerPhoto(path);
    SelInamoratoed = true;
}
