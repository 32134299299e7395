// velmora-tool check: the screen background and the button pictures.
#include "tools/check.h"

#include <optional>

#include <QFileInfo>
#include <QImage>

#include "platform/bitmap.h"
#include "platform/errors.h"

namespace check {

namespace {

// A picture the kiosk loads with its own bitmap reader; what that reader refuses, the kiosk
// refuses. A file is missing only when nothing at all stands at its name, as for the kiosk.
std::optional<QImage> checkBitmap(Report& report, const QString& dir, const QString& name,
                                  const QString& ifMissing, const QString& ifBroken) {
    const QString path = dir + name;
    if (!QFileInfo::exists(path)) {
        report.problem(name, QStringLiteral("missing") + ifMissing);
        return std::nullopt;
    }
    try {
        return readBitmapFile(path);
    } catch (const KioskError& e) {
        report.problem(name, QStringLiteral("not a readable bitmap") + ifBroken +
                                 QStringLiteral(": ") + e.detail());
        return std::nullopt;
    }
}

}  // namespace

void checkScreenPictures(Report& report, const QString& dir) {
    const std::optional<QImage> background =
        checkBitmap(report, dir, QStringLiteral("main.bmp"),
                    QStringLiteral(" (the screen shows no background)"),
                    QStringLiteral(" (the kiosk stops at start with its error box)"));
    if (background && background->size() != QSize(1024, 768))
        report.problem(QStringLiteral("main.bmp"),
                       QStringLiteral("%1, the screen background is 1024 x 768")
                           .arg(sizeText(background->size())));

    const QString refused = QStringLiteral(" (the kiosk shows \"按钮图片出错！\" and ends)");
    for (int i = 0; i < 10; ++i)
        for (int k = 1; k <= 3; ++k) {
            const QString name = QStringLiteral("button/%1-%2.bmp")
                                     .arg(QChar(QLatin1Char('a').unicode() + i))
                                     .arg(k);
            const std::optional<QImage> picture = checkBitmap(report, dir, name, refused, refused);
            if (picture && picture->size() != QSize(135, 47))
                report.problem(name, QStringLiteral("%1, a button picture is 135 x 47")
                                         .arg(sizeText(picture->size())));
        }
}

}  // namespace check
