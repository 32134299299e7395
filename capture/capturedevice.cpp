#include "capture/capturedevice.h"

#include <algorithm>
#include <cstring>

#include <QFile>

QString CaptureFormat::key() const {
    return QStringLiteral("%1x%2@%3")
        .arg(resolution.width())
        .arg(resolution.height())
        .arg(framesPerSecond);
}

namespace {
void putLittleEndian(uchar* at, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uchar>(value >> (8 * i));
}
}  // namespace

bool saveFrameAsBitmap(CaptureDevice& device, const QString& path, QImage* written) {
    if (!device.isConnected()) return false;
    // Blue, green, red rows (a decoded JPEG frame is already one) are the file's own rows.
    const QImage frame = device.currentFrame().convertToFormat(QImage::Format_BGR888);
    if (frame.isNull()) return false;
    // Written here rather than by Qt's BMP writer, which takes about four times as long for a
    // 1920x1080 frame: a file header, a BITMAPINFOHEADER and bottom-up rows of blue, green,
    // red, each padded to four bytes. Rows go out in blocks of about a megabyte, so a 4K
    // frame's 25 MB are never held twice.
    const qint64 width = frame.width(), height = frame.height();
    const qint64 stride = (width * 3 + 3) & ~qint64(3);
    const qint64 headers = 14 + 40, fileSize = headers + stride * height;
    if (fileSize > 0x7fffffff) return false;
    uchar header[headers] = {};
    header[0] = 'B';
    header[1] = 'M';
    putLittleEndian(header + 2, static_cast<quint32>(fileSize), 4);
    putLittleEndian(header + 10, static_cast<quint32>(headers), 4);
    putLittleEndian(header + 14, 40, 4);
    putLittleEndian(header + 18, static_cast<quint32>(width), 4);
    putLittleEndian(header + 22, static_cast<quint32>(height), 4);  // positive: bottom-up
    putLittleEndian(header + 26, 1, 2);                             // planes
    putLittleEndian(header + 28, 24, 2);                            // bits a pixel
    putLittleEndian(header + 34, static_cast<quint32>(stride * height), 4);
    putLittleEndian(header + 38, static_cast<quint32>(frame.dotsPerMeterX()), 4);
    putLittleEndian(header + 42, static_cast<quint32>(frame.dotsPerMeterY()), 4);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(reinterpret_cast<const char*>(header), headers) != headers)
        return false;
    const qint64 rowsABlock = std::max<qint64>(1, (1 << 20) / stride);
    QByteArray block(static_cast<qsizetype>(rowsABlock * stride), '\0');  // padding stays 0
    for (qint64 first = 0; first < height; first += rowsABlock) {
        const qint64 rows = std::min(rowsABlock, height - first);
        for (qint64 r = 0; r < rows; ++r) {
            // File row first + r is the frame's row height - 1 - (first + r).
            const int y = static_cast<int>(height - 1 - (first + r));
            std::memcpy(block.data() + r * stride, frame.constScanLine(y),
                        static_cast<size_t>(width * 3));
        }
        if (out.write(block.constData(), rows * stride) != rows * stride) return false;
    }
    if (!out.flush()) return false;
    if (written) *written = frame;
    return true;
}
