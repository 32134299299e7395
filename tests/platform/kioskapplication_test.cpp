// The platform's own texts in the kiosk's language.
#include "platform/kioskapplication.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The standard error box's button and the partner-photo file dialog's labels and buttons
// speak Chinese once the translation is installed.
TEST(PlatformTranslation, StandardBoxAndFileDialogSpeakChinese) {
    // Comes before the dialogs are built, because they fetch their button and label texts while
    // being set up.
    ASSERT_TRUE(installPlatformTranslation(*QCoreApplication::instance()))
        << "qtbase_zh_CN.qm is missing (package qt6-translations-l10n)";
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmora"), QStringLiteral("x"),
                    QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));

    QFileDialog dialog;
    // Qt's own dialog has the child widgets searched for below; a native one would leave them
    // uncreated.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("打开"));
    // The first column holds the object names Qt gives these labels, the second the source text
    // that shows when no translation is found.
    const struct {
        const char* label;
        const char* english;
    } labels[] = {{"lookInLabel", "Look in:"},
                  {"fileNameLabel", "File &name:"},
                  {"fileTypeLabel", "Files of type:"}};
    for (const auto& l : labels) {
        const auto* label = dialog.findChild<QLabel*>(QLatin1String(l.label));
        ASSERT_NE(label, nullptr) << l.label;
        EXPECT_NE(label->text(), QLatin1String(l.english)) << l.label;
        // One character from the CJK Unified Ideographs block, U+4E00 to U+9FFF, is enough, so the
        // exact wording of the translation is left open.
        EXPECT_TRUE(
            std::any_of(label->text().cbegin(), label->text().cend(),
                        [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }))
            << l.label << ": " << label->text().toStdString();
    }
    const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // The ampersand marks the shortcut letter, so the text carries (&O) for Alt+O.
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("打开(&O)"));
}

}  // namespace
