// The demo folder's screen: the background "main.bmp" and the thirty button pictures.
#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "tools/command.h"
#include "tools/demofiles.h"

namespace {

// A soft frame around one of the form's fixed rectangles (Left, Top, Right, Bottom).
void frame(QPainter& p, int l, int t, int r, int b, const QString& caption) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    // The halo starts 8 pixels before the left edge and is 16 wider than the rectangle, so it
    // passes the right edge by 8 as well: a thumbnail from 185 to 275 gets one from 177 to 283.
    p.drawRoundedRect(QRect(l - 8, t - 8, r - l + 16, b - t + 16), 10, 10);
    p.setBrush(QColor(255, 250, 240));
    p.drawRect(QRect(l, t, r - l, b - t));
    p.setPen(QPen(QColor(214, 120, 150), 2));
    p.setBrush(Qt::NoBrush);
    // Placed so that the 2-pixel pen, centred on this outline, stays outside the cream field.
    p.drawRect(QRect(l - 2, t - 2, r - l + 3, b - t + 3));
    if (!caption.isEmpty()) {
        p.setFont(songFont(14));
        p.setPen(QColor(190, 170, 175));
        p.drawText(QRect(l, t, r - l, b - t), Qt::AlignCenter, caption);
    }
}

void writeBackground(const QString& dir) {
    QImage picture(1024, 768, QImage::Format_RGB32);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 768);
    sky.setColorAt(0, QColor(255, 214, 226));
    sky.setColorAt(1, QColor(196, 226, 255));
    p.fillRect(picture.rect(), sky);
    // Floating hearts and bubbles for a cheerful booth.
    for (int i = 0; i < 28; ++i) {
        // Remainders of fixed multiples spread the circles without random numbers, so each run
        // paints the same picture. For i = 5 they give x = 685, y = 1255 - 768 = 487 and r = 10 +
        // 9 = 19.
        const int x = (i * 137) % 1024, y = (i * 251) % 768, r = 10 + (i * 7) % 26;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40 + (i * 13) % 60));
        p.drawEllipse(QPoint(x, y), r, r);
    }
    p.setFont(songFont(40, true));
    p.setPen(QColor(200, 70, 120));
    p.drawText(QRect(0, 8, 1024, 54), Qt::AlignCenter, QStringLiteral("宝宝未来预测"));
    p.setFont(songFont(16));
    p.setPen(QColor(120, 90, 110));
    p.drawText(QRect(0, 712, 1024, 40), Qt::AlignCenter,
               QStringLiteral("看看你们未来的宝宝长什么样！请向工作人员咨询"));
    // The result area, the work area and the two thumbnails, where the kiosk draws them.
    frame(p, 193, 107, 761, 506, QString());
    // The result area overlaps this one and both thumbnails, so it has to come first; drawn later,
    // its opaque field would hide their captions.
    frame(p, 280, 120, 772, 489, QStringLiteral("请看镜头"));
    frame(p, 185, 120, 275, 240, QStringLiteral("1"));
    frame(p, 185, 250, 275, 370, QStringLiteral("2"));
    p.end();
    writeDemoBitmap(dir + QStringLiteral("/main.bmp"), picture);
}

// Position decides the file letter in writeButtons, from a for the first to j for the last, so
// reordering the captions moves them to other files.
const char* const kCaptions[10] = {"开始预测", "重新拍照", "伴侣照片", "合成结果", "换个背景",
                                   "选择纸张", "打印",     "视频格式", "视频来源", "退出"};

QImage button(const QString& caption, int look) {
    // look 1 normal, 2 under the mouse, 3 pressed
    QImage picture(135, 47, QImage::Format_RGB32);
    picture.fill(QColor(250, 226, 236));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor top = look == 1   ? QColor(255, 160, 190)
                       : look == 2 ? QColor(255, 200, 120)
                                   : QColor(220, 110, 140);
    const QColor bottom = look == 1   ? QColor(225, 90, 140)
                          : look == 2 ? QColor(240, 140, 60)
                                      : QColor(170, 60, 100);
    QLinearGradient g(0, 0, 0, 47);
    // A pressed button has its gradient turned over, dark edge on top, which together with the
    // 2-pixel shift makes it look pushed in.
    g.setColorAt(0, look == 3 ? bottom : top);
    g.setColorAt(1, look == 3 ? top : bottom);
    const int shift = look == 3 ? 2 : 0;
    p.setPen(QPen(QColor(150, 40, 80), 2));
    p.setBrush(g);
    // When pressed, the outline ends at 134 and 46, and half the 2-pixel pen brings it to 135 and
    // 47, the picture's very edge; a larger shift would be cut off.
    p.drawRoundedRect(QRectF(2 + shift, 2 + shift, 130, 42), 14, 14);
    p.setFont(songFont(18, true));
    p.setPen(Qt::white);
    p.drawText(QRect(shift, shift, 135, 47), Qt::AlignCenter, caption);
    p.end();
    return picture;
}

void writeButtons(const QString& dir) {
    for (int i = 0; i < 10; ++i)
        for (int look = 1; look <= 3; ++look)
            writeDemoBitmap(dir + QStringLiteral("/button/%1-%2.bmp").arg(QChar('a' + i)).arg(look),
                            button(QString::fromUtf8(kCaptions[i]), look));
}

const DemoWriterRegistrar background({10, "main.bmp", writeBackground});
const DemoWriterRegistrar buttons({11, "button pictures", writeButtons});

}  // namespace
