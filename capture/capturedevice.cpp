#include "capture/capturedevice.h"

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

bool saveFrameAsBitmap(CaptureDevice& device, const QString& path) {
    if (!device.isConnected()) return false;
    QImage frame = device.currentFrame();
    if (frame.isNull()) return false;
    // Blue, green, red rows (a decoded JPEG frame) are the file's own rows; the rest goes
    // through Format_RGB32.
    const bool bgr = frame.format() == QImage::Format_BGR888;
    if (!bgr) frame = frame.convertToFormat(QImage::Format_RGB32);
    // Written here rather than by Qt's BMP writer, which takes about four times as long for a
    // 1920x1080 frame: a file header, a BITMAPINFOHEADER and bottom-up rows of blue, green,
    // red, each padded to four bytes.
    const qint64 width = frame.width(), height = frame.height();
    const qint64 stride = (width * 3 + 3) & ~qint64(3);
    const qint64 headers = 14 + 40, fileSize = headers + stride * height;
    if (fileSize > 0x7fffffff) return false;
    // Every byte is written below (headers, rows and their padding): a 4K frame's 25 MB need
    // no clearing first.
    QByteArray file(static_cast<qsizetype>(fileSize), Qt::Uninitialized);
    std::memset(file.data(), 0, static_cast<size_t>(headers));
    auto* bytes = reinterpret_cast<uchar*>(file.data());
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLittleEndian(bytes + 2, static_cast<quint32>(fileSize), 4);
    putLittleEndian(bytes + 10, static_cast<quint32>(headers), 4);
    putLittleEndian(bytes + 14, 40, 4);
    putLittleEndian(bytes + 18, static_cast<quint32>(width), 4);
    putLittleEndian(bytes + 22, static_cast<quint32>(height), 4);  // positive: bottom-up
    putLittleEndian(bytes + 26, 1, 2);                             // planes
    putLittleEndian(bytes + 28, 24, 2);                            // bits a pixel
    putLittleEndian(bytes + 34, static_cast<quint32>(stride * height), 4);
    putLittleEndian(bytes + 38, static_cast<quint32>(frame.dotsPerMeterX()), 4);
    putLittleEndian(bytes + 42, static_cast<quint32>(frame.dotsPerMeterY()), 4);
    for (qint64 y = 0; y < height; ++y) {
        uchar* padding = bytes + headers + (height - 1 - y) * stride + width * 3;
        std::memset(padding, 0, static_cast<size_t>(stride - width * 3));
        if (bgr) {
            std::memcpy(bytes + headers + (height - 1 - y) * stride,
                        frame.constScanLine(static_cast<int>(y)), static_cast<size_t>(width * 3));
            continue;
        }
        const auto* in = reinterpret_cast<const QRgb*>(frame.constScanLine(static_cast<int>(y)));
        uchar* out = bytes + headers + (height - 1 - y) * stride;
        for (qint64 x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<uchar>(qBlue(in[x]));
            out[1] = static_cast<uchar>(qGreen(in[x]));
            out[2] = static_cast<uchar>(qRed(in[x]));
        }
    }
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size() &&
           out.flush();
}
