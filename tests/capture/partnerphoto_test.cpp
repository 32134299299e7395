// The partner photo taken from a file.
#include <chrono>
#include <future>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTransform>
#include <QUrl>

#include <gtest/gtest.h>

#include "capture/capturetest.h"
#include "capture/formfixture.h"
#include "capture/partnerphotofile.h"
#include "capture/stillcamera.h"
#include "platform/errors.h"
#include "platform/jpeg.h"
#include "printing/archive.h"
#include "support/hostilefiles.h"
#include "support/testutil.h"

namespace {

// The process's current directory is the dialog's start folder; each test puts it back.
class PartnerPhotoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = &kiosk.create(
            [] { return std::make_unique<StillFrameCamera>(patternPicture(64, 48)); });
        form->TestTwoed = false;
        placeholder = QImage(90, 120, QImage::Format_BGR888);
        placeholder.fill(QColor(0, 0, 255));
        form->Face2Bitmap = placeholder;
        ASSERT_TRUE(elsewhere.isValid());
        QDir::setCurrent(elsewhere.path());
    }
    void TearDown() override { QDir::setCurrent(before); }

    // Answers the picture dialog with a file of the kiosk folder; records where it opened.
    void choose(const QString& name) {
        form->Services().choosePartnerPhoto = [this, name](const QString&) {
            ++asked;
            startFolder = QDir::currentPath();
            return name.isEmpty() ? QString() : kiosk.path(name);
        };
    }

    const QString before = QDir::currentPath();
    QTemporaryDir elsewhere;
    CaptureKiosk kiosk;
    TFrmMain* form = nullptr;
    QImage placeholder;
    int asked = 0;
    QString startFolder;
};

QByteArray bitmapBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return bytes;
}

TEST_F(PartnerPhotoTest, DialogStartsInTheFolderOfPerson1sSex) {
    QDir(kiosk.dir.path()).mkpath(QStringLiteral("photo1"));
    QDir(kiosk.dir.path()).mkpath(QStringLiteral("photo2"));
    const struct {
        bool male;
        const char* folder;
    } cases[] = {{true, "photo1"}, {false, "photo2"}};
    for (const auto& c : cases) {
        form->Sexed1 = c.male;
        choose(QString());  // cancelled
        form->LoadPartnerPhoto();
        EXPECT_EQ(QDir(startFolder).canonicalPath(),
                  QDir(kiosk.path(QString::fromLatin1(c.folder))).canonicalPath());
        EXPECT_FALSE(form->SelInamoratoed);
        EXPECT_EQ(form->Face2Bitmap, placeholder);
    }
}

TEST_F(PartnerPhotoTest, AMissingFolderLeavesTheCurrentDirectory) {
    form->Sexed1 = false;  // photo2 does not exist
    choose(QString());
    form->LoadPartnerPhoto();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QDir(startFolder).canonicalPath(), QDir(elsewhere.path()).canonicalPath());
}

TEST_F(PartnerPhotoTest, TheRealDialogOffersTheThreeFilters) {
    QDir(kiosk.dir.path()).mkpath(QStringLiteral("photo1"));
    form->Sexed1 = true;
    QStringList filters;
    QString selected, folder;
    whenModalOpens([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            filters = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            folder = dialog->directory().canonicalPath();
        }
        modal->close();
    });
    form->LoadPartnerPhoto();
    EXPECT_EQ(filters, (QStringList{QStringLiteral("JPEG Image File (*.jpg)"),
                                    QStringLiteral("JPEG Image File (*.jpeg)"),
                                    QStringLiteral("Bitmaps (*.bmp)")}));
    EXPECT_EQ(selected, filters.value(0));
    EXPECT_EQ(folder, QDir(kiosk.path(QStringLiteral("photo1"))).canonicalPath());
    EXPECT_FALSE(form->SelInamoratoed);
}

TEST_F(PartnerPhotoTest, TheExtensionInLowerCaseChoosesTheReader) {
    const QImage photo = patternPicture(40, 30, 3);
    const QByteArray bmp = bitmapBytes(photo);
    const QByteArray jpeg = encodeJpeg(photo, 90);
    const struct {
        const char* name;
        QByteArray bytes;
        bool readable;
    } cases[] = {
        {"a.BMP", bmp, true},    {"b.bmp", bmp, true},
        {"c.jpg", jpeg, true},   {"d.JPEG", jpeg, true},
        {"e.photo", jpeg, true}, {"f.jpg", bmp, false},
        {"g.bmp", jpeg, false},  {"h.jpg", "not a picture", false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        ASSERT_TRUE(writeFile(kiosk.path(name), c.bytes));
        form->Face2Bitmap = placeholder;
        form->SelInamoratoed = false;
        choose(name);
        if (c.readable) {
            form->LoadPartnerPhoto();
            EXPECT_TRUE(form->SelInamoratoed) << c.name;
            EXPECT_EQ(form->Face2Bitmap.size(), photo.size()) << c.name;
            if (c.bytes == bmp) {
                EXPECT_EQ(form->Face2Bitmap, photo) << c.name;
            }
        } else {
            EXPECT_THROW(form->LoadPartnerPhoto(), KioskError) << c.name;
            EXPECT_FALSE(form->SelInamoratoed) << c.name;
            EXPECT_EQ(form->Face2Bitmap, placeholder) << c.name;
        }
    }
}

TEST_F(PartnerPhotoTest, ADamagedFileReachesTheErrorBoxAndChangesNothing) {
    // A photo chosen before stays, with its flag.
    ASSERT_TRUE(
        writeFile(kiosk.path(QStringLiteral("first.bmp")), bitmapBytes(patternPicture(20, 10))));
    choose(QStringLiteral("first.bmp"));
    form->LoadPartnerPhoto();
    ASSERT_TRUE(form->SelInamoratoed);
    const QImage first = form->Face2Bitmap;

    ASSERT_TRUE(
        writeFile(kiosk.path(QStringLiteral("broken.jpg")), QByteArray("\x01\x02garbage", 9)));
    choose(QStringLiteral("broken.jpg"));
    const QStringList& boxes = kiosk.standIns.errorBoxes;
    kiosk.standIns.errorBoxes.clear();
    // Through the event dispatch, as a key or button would run it.
    const auto load = [this] { form->LoadPartnerPhoto(); };
    QMetaObject::invokeMethod(form, load, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(boxes.first().isEmpty());
    EXPECT_TRUE(form->SelInamoratoed);
    EXPECT_EQ(form->Face2Bitmap, first);

    // A second good choice replaces the first.
    ASSERT_TRUE(
        writeFile(kiosk.path(QStringLiteral("second.bmp")), bitmapBytes(patternPicture(8, 6, 4))));
    choose(QStringLiteral("second.bmp"));
    form->LoadPartnerPhoto();
    EXPECT_EQ(form->Face2Bitmap, patternPicture(8, 6, 4));
}

// Waits (bounded) until the dialog's list shows its folder's entries, and names them.
QStringList shownNames(QFileDialog* dialog) {
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (!list) return {QStringLiteral("<no list>")};
    // The model lists and filters on its own thread: the names count once the list is not
    // empty and has stayed the same for a while of real time (a loaded machine can leave the
    // old filter's names standing for many event-loop turns).
    QStringList names;
    QElapsedTimer waited;
    QElapsedTimer unchanged;
    waited.start();
    unchanged.start();
    while (waited.elapsed() < hangBoundMs(10000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QStringList now;
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            now << list->model()->index(row, 0, root).data().toString();
        if (now != names) {
            names = now;
            unchanged.restart();
        } else if (!names.isEmpty() && unchanged.elapsed() >= 300) {
            break;
        }
        QThread::msleep(10);
    }
    names.sort();
    return names;
}

// The real dialog, worked as the attendant would: it shows the photos and nothing else, does
// not leave its folder by any key, typed path or button, refuses what is not a photo of the
// folder, and cannot delete (keypad . is Delete with NumLock off; every question that could
// come up is answered yes, so only the dialog itself can stop the deletion).
TEST_F(PartnerPhotoTest, TheRealDialogIsReadOnlyAndStaysInItsFolder) {
    const QString folder = kiosk.path(QStringLiteral("photo1"));
    QDir(kiosk.dir.path()).mkpath(QStringLiteral("photo1/inner.jpg"));  // a folder
    QDir(kiosk.dir.path()).mkpath(QStringLiteral("data4"));
    const QImage photo = patternPicture(40, 30, 3);
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/man1.jpg"), encodeJpeg(photo, 90)));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/man2.bmp"), bitmapBytes(photo)));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/.hidden.jpg"), encodeJpeg(photo, 90)));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/notes.txt"), "not a photo"));
    ASSERT_TRUE(makeFifo(folder + QStringLiteral("/pipe.jpg")));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("data4/01.jpg")), encodeJpeg(photo, 90)));
    form->Sexed1 = true;
    const QString root = QFileInfo(folder).canonicalFilePath();

    QTimer yes;  // answers yes to any question box
    QObject::connect(&yes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->accept();
    });
    yes.start(20);

    bool checked = false;
    whenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        checked = true;
        EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
        EXPECT_EQ(dialog->sidebarUrls(), QList<QUrl>{QUrl::fromLocalFile(root)});
        EXPECT_EQ(shownNames(dialog), QStringList{QStringLiteral("man1.jpg")});
        dialog->selectNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
        EXPECT_EQ(shownNames(dialog), QStringList{QStringLiteral("man2.bmp")});
        dialog->selectNameFilter(QStringLiteral("JPEG Image File (*.jpg)"));

        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!list || !name) {
            ADD_FAILURE() << "the dialog's list or name box is missing";
            dialog->reject();
            return;
        }
        auto here = [dialog] {
            for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return dialog->directory().canonicalPath();
        };
        // Keys that lead to other folders: parent, back.
        for (auto key :
             {std::pair{Qt::Key_Backspace, Qt::NoModifier}, std::pair{Qt::Key_Up, Qt::AltModifier},
              std::pair{Qt::Key_Left, Qt::AltModifier}}) {
            QTest::keyClick(list, key.first, key.second);
            EXPECT_EQ(here(), root) << key.first;
        }
        // Typed paths: folders above and beside, files elsewhere, a device, a FIFO, a folder.
        for (const QString& typed :
             {QStringLiteral("/"), QStringLiteral(".."), QStringLiteral("../data4"),
              QStringLiteral("../data4/01.jpg"), QStringLiteral("/dev/zero"),
              QStringLiteral("pipe.jpg"), QStringLiteral("inner.jpg"), QStringLiteral("notes.txt"),
              QStringLiteral(".hidden.jpg")}) {
            name->setText(typed);  // as typed into the name box
            EXPECT_FALSE(dialog->selectedFiles().isEmpty()) << typed.toStdString();
            static_cast<QDialog*>(dialog)->accept();
            EXPECT_TRUE(dialog->isVisible()) << typed.toStdString();
            EXPECT_EQ(here(), root) << typed.toStdString();
        }
        // Delete from the keypad on a selected photo.
        here();
        const QModelIndex man1 = list->model()->index(0, 0, list->rootIndex());
        list->selectionModel()->setCurrentIndex(
            man1, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Offscreen windows never become active, so window shortcuts do not fire by key here:
        // fire the list's Delete shortcut and the dialog's file actions as the keys would.
        QTest::keyClick(list, Qt::Key_Delete, Qt::KeypadModifier);
        int deleteKeys = 0;
        for (auto* shortcut : list->findChildren<QShortcut*>()) {
            if (shortcut->key() != QKeySequence(QKeySequence::Delete)) continue;
            ++deleteKeys;
            emit shortcut->activated();
        }
        EXPECT_EQ(deleteKeys, 1);
        for (QAction* action : dialog->findChildren<QAction*>()) {
            const QString text = action->text();
            // (New Folder has no key and no button here; the count below shows it made nothing.)
            if (text == QLatin1String("&Delete") || text == QLatin1String("&Rename")) {
                EXPECT_FALSE(action->isEnabled()) << text.toStdString();
            }
            if (text == QLatin1String("&Rename")) continue;  // would wait in an editor
            action->trigger();  // Delete, New Folder, show hidden files, Ctrl+Up (parent)...
            EXPECT_EQ(here(), root) << text.toStdString();
            // At an attendant's pace: the listing settles before the next action. Fired within
            // one turn of the event loop, the refilterings can leave the view on the top of the
            // file system, which no key or click can do.
            EXPECT_EQ(shownNames(dialog), QStringList{QStringLiteral("man1.jpg")})
                << text.toStdString();
        }
        EXPECT_EQ(shownNames(dialog), QStringList{QStringLiteral("man1.jpg")});
        EXPECT_EQ(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
            6);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/man1.jpg")));
        // A photo of the folder is taken.
        name->setText(QStringLiteral("man1.jpg"));
        EXPECT_EQ(dialog->selectedFiles(), QStringList{root + QStringLiteral("/man1.jpg")});
        static_cast<QDialog*>(dialog)->accept();
        if (dialog->isVisible()) dialog->reject();
    });
    form->LoadPartnerPhoto();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/man1.jpg")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/inner.jpg")));
    EXPECT_TRUE(QFileInfo::exists(kiosk.path(QStringLiteral("data4/01.jpg"))));
    EXPECT_TRUE(form->SelInamoratoed);
    EXPECT_EQ(form->Face2Bitmap.size(), photo.size());
}

// F7 cancels the real dialog from its list and from its name box, as Esc does; nothing is
// chosen.
TEST_F(PartnerPhotoTest, F7CancelsTheRealDialog) {
    const QString folder = kiosk.path(QStringLiteral("photo1"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/woman1.jpg"),
                          encodeJpeg(patternPicture(40, 30, 3), 90)));
    form->Sexed1 = true;
    for (const char* control : {"listView", "fileNameEdit"}) {
        bool closed = false;
        whenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            QWidget* target = dialog->findChild<QWidget*>(QLatin1String(control));
            if (!target) {
                ADD_FAILURE() << "no " << control;
                dialog->reject();
                return;
            }
            QTest::keyClick(target, Qt::Key_F7);
            closed = !dialog->isVisible();
            if (!closed) dialog->reject();
        });
        form->LoadPartnerPhoto();
        EXPECT_TRUE(closed) << "F7 in " << control;
        EXPECT_FALSE(form->SelInamoratoed);
        EXPECT_EQ(form->Face2Bitmap, placeholder);
    }
}

TEST_F(PartnerPhotoTest, TheRealDialogNeedsItsFolder) {
    form->Sexed1 = false;  // photo2 does not exist
    try {
        form->LoadPartnerPhoto();
        FAIL() << "no error";
    } catch (const KioskError& error) {
        const QString folder = QFileInfo(kiosk.path(QStringLiteral("photo2"))).absoluteFilePath();
        EXPECT_EQ(error.text(), photoFolderMissingText(folder));
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("找不到照片文件夹 ") + folder))
            << error.text().toStdString();
    }
    EXPECT_FALSE(form->SelInamoratoed);
}

// Hostile partner photos are refused by name, quickly, and change nothing.
TEST_F(PartnerPhotoTest, HostilePhotosAreRefusedByName) {
    const QByteArray jpeg = encodeJpeg(patternPicture(64, 48, 2), 90);
    const QByteArray bmp = bitmapBytes(patternPicture(64, 48, 2));
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_TRUE(
        writeFile(kiosk.path(QStringLiteral("bomb.jpg")), withClaimedSize(jpeg, 13377, 13377)));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("progressive.jpg")),
                          withClaimedSize(progressiveJpeg(patternPicture(64, 48, 2)), 8192, 8192)));
    ASSERT_TRUE(
        writeFile(kiosk.path(QStringLiteral("cut.jpg")), jpeg.left((scan + jpeg.size()) / 2)));
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("cut.bmp")), bmp.chopped(bmp.size() / 3)));
    ASSERT_TRUE(makeFifo(kiosk.path(QStringLiteral("pipe.jpg"))));
    ASSERT_TRUE(
        makeSparseFile(kiosk.path(QStringLiteral("huge.jpg")), kMaxPartnerPhotoFileBytes + 1));
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {kiosk.path(QStringLiteral("bomb.jpg")),
         "13377 x 13377 pixels, more than the 67108864 allowed"},
        {kiosk.path(QStringLiteral("progressive.jpg")),
         "more decoding memory than the 160 MB allowed"},
        {kiosk.path(QStringLiteral("cut.jpg")), "Premature end of JPEG file"},
        {kiosk.path(QStringLiteral("cut.bmp")), "the bitmap is truncated"},
        {kiosk.path(QStringLiteral("pipe.jpg")), "not a regular file"},
        {QStringLiteral("/dev/zero"), "not a regular file"},
        {kiosk.path(QStringLiteral("huge.jpg")), "more than the 67108864 allowed"},
    };
    for (const auto& c : cases) {
        const std::string name = c.path.toStdString();
        form->Services().choosePartnerPhoto = [&c](const QString&) { return c.path; };
        auto read = std::async(std::launch::async, [&c] {
            try {
                readPartnerPhoto(c.path);
                return QStringLiteral("read");
            } catch (const KioskError& error) {
                return error.detail();
            }
        });
        ASSERT_EQ(read.wait_for(hangBound(std::chrono::seconds(10))), std::future_status::ready)
            << name;
        const QString text = read.get();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot read %1: ").arg(c.path)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << text.toStdString();
        // Through the form: the same refusal, nothing changed.
        EXPECT_THROW(form->LoadPartnerPhoto(), KioskError) << name;
        EXPECT_FALSE(form->SelInamoratoed) << name;
        EXPECT_EQ(form->Face2Bitmap, placeholder) << name;
    }
}

// A phone's 48-megapixel photo is taken, scaled down while it is decoded, and its archived
// copy reads back (at full size it would be a 144 MB bitmap).
TEST_F(PartnerPhotoTest, APhonePhotoIsScaledAndItsArchivedCopyReadsBack) {
    ASSERT_TRUE(writeFile(kiosk.path(QStringLiteral("phone.jpg")),
                          plainJpeg(8000, 6000, QColor(200, 150, 100))));
    choose(QStringLiteral("phone.jpg"));
    form->LoadPartnerPhoto();
    ASSERT_TRUE(form->SelInamoratoed);
    const QImage face = form->Face2Bitmap;
    EXPECT_LE(int64_t(face.width()) * face.height(), kPartnerPhotoKeptPixels);
    EXPECT_EQ(face.size(), QSize(2364, 1773));  // 4:3 kept, as large as 4 megapixels allow
    EXPECT_EQ(face.format(), QImage::Format_BGR888);
    EXPECT_NEAR(face.pixelColor(1000, 800).red(), 200, 4);
    const QString archived = kiosk.path(QStringLiteral("camera2_0.bmp"));
    archive::saveBitmap(archived, face);
    EXPECT_EQ(archive::loadBitmap(archived), face);
}

TEST_F(PartnerPhotoTest, APhonePhotoIsTurnedAsItsExifSays) {
    const QImage stored = patternPicture(64, 48, 5);
    const QByteArray jpeg = encodeJpeg(stored, 95);
    ASSERT_TRUE(
        writeFile(kiosk.path(QStringLiteral("upright.jpg")), withExifOrientation(jpeg, 6, true)));
    choose(QStringLiteral("upright.jpg"));
    form->LoadPartnerPhoto();
    EXPECT_EQ(form->Face2Bitmap.size(), QSize(48, 64));
    EXPECT_EQ(form->Face2Bitmap, decodeJpeg(jpeg).transformed(QTransform().rotate(90)));
}

TEST_F(PartnerPhotoTest, TwoPeopleNeverOpenTheDialog) {
    form->TestTwoed = true;
    QDir(kiosk.dir.path()).mkpath(QStringLiteral("photo1"));
    form->Sexed1 = true;
    choose(QStringLiteral("whatever.bmp"));
    form->LoadPartnerPhoto();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(elsewhere.path()).canonicalPath());
    EXPECT_FALSE(form->SelInamoratoed);
}

}  // namespace
