// The partner photo taken from a file.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>

#include <gtest/gtest.h>

#include "capture/capturetest.h"
#include "capture/formfixture.h"
#include "capture/stillcamera.h"
#include "platform/errors.h"
#include "platform/jpeg.h"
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
        form->ChoosePartnerPhotoFile = [this, name] {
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
    ErrorBoxRecorder boxes;
    // Through the event dispatch, as a key or button would run it.
    QMetaObject::invokeMethod(
        form, [this] { form->LoadPartnerPhoto(); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_FALSE(boxes.texts.first().isEmpty());
    EXPECT_TRUE(form->SelInamoratoed);
    EXPECT_EQ(form->Face2Bitmap, first);

    // A second good choice replaces the first.
    ASSERT_TRUE(
        writeFile(kiosk.path(QStringLiteral("second.bmp")), bitmapBytes(patternPicture(8, 6, 4))));
    choose(QStringLiteral("second.bmp"));
    form->LoadPartnerPhoto();
    EXPECT_EQ(form->Face2Bitmap, patternPicture(8, 6, 4));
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
