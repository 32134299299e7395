#pragma once

#include <memory>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "app/mainform.h"
#include "platform/jpeg.h"
#include "tests/support/kioskfixture.h"

// A small JPEG whose pixels tell it apart: a colour field with a darker square, so a decoder
// that misplaced rows or channels would show.
inline QByteArray testJpeg(int width, int height, QColor colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    QPainter painter(&picture);
    painter.fillRect(width / 4, height / 4, width / 2, height / 2, colour.darker(200));
    painter.end();
    return encodeJpeg(picture, 90);
}

// A kiosk folder in a temporary directory; the main form is made once the test has put its
// libraries and word lists there, as the kiosk scans them while it is created.
struct TemplateKiosk : KioskStandIns {
    QTemporaryDir dir;
    std::unique_ptr<TFrmMain> form;

    QString path(const QString& name) const { return dir.filePath(name); }

    TFrmMain& create() {
        form = std::make_unique<TFrmMain>(services(dir.path()));
        return *form;
    }
};
