// The demo folder's templates: boards with their masks in board1..board3, baby pictures in
// data1..data4, the three word lists, and partner photos in photo1/photo2. Everything is
// drawn here; the containers are written with the same packer template authors use and read
// back with the kiosk's reader before the writer returns.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "platform/errors.h"
#include "platform/gbk.h"
#include "platform/jpeg.h"
#include "prediction/container.h"
#include "tools/command.h"
#include "tools/demofiles.h"

namespace {

// Boards and their masks share this size, so a mask pixel lies over the board pixel with the same
// coordinates. The places in writeBoards and the title's ribbon are plain pixel numbers for this
// size and do not scale with it.
constexpr int kBoardWidth = 1600, kBoardHeight = 1200;
// drawBaby uses fixed coordinates for an 800-pixel square (centre line at 400, shirt hem at 800),
// so changing this alone would leave the figure off centre.
constexpr int kBabySize = 800;
constexpr int kPhotoWidth = 360, kPhotoHeight = 480;

// A small fixed pseudo-random sequence, so the demo folder is the same on every run.
struct Scatter {
    // Holds the seed at first, then the last value produced; equal seeds give equal sequences.
    uint32_t state;
    int next(int below) {
        // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on; a signed state
        // would overflow with undefined behaviour.
        state = state * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after very few steps, so eight are dropped
        // before the remainder is taken. From state 0 the next state is 12345, which shifts to 48,
        // and next(10) returns 8. `below` must be greater than zero.
        return int((state >> 8) % uint32_t(below));
    }
};

// Starts at the bottom tip, 0.6 s under the centre, climbs the left lobe to the notch 0.35 s above
// it and comes back down the mirrored right lobe. It ends where it began, so the outline needs no
// closing line.
QPainterPath heartPath(QPointF c, double s) {
    QPainterPath path;
    path.moveTo(c.x(), c.y() + s * 0.6);
    path.cubicTo(c.x() - s * 1.1, c.y() - s * 0.1, c.x() - s * 0.55, c.y() - s * 0.95, c.x(),
                 c.y() - s * 0.35);
    path.cubicTo(c.x() + s * 0.55, c.y() - s * 0.95, c.x() + s * 1.1, c.y() - s * 0.1, c.x(),
                 c.y() + s * 0.6);
    return path;
}

QPainterPath starPath(QPointF c, double r) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // The first angle points straight up, since y grows downwards, and each step turns 36
        // degrees. Even steps lie on the outer radius and odd ones at 0.45 of it: for r = 26 the
        // inner corners are 11.7 from the centre.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rr = (i % 2) ? r * 0.45 : r;
        const QPointF p(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

enum class Motif { Hearts, Stars, Bubbles };

// Only the centres are kept inside `area`; shapes near its border are cut by the picture's edge.
// The seed fixes the arrangement, so callers pass a different one for each picture that should
// look different.
void scatterMotif(QPainter& p, QRect area, Motif motif, QColor colour, int count, uint32_t seed) {
    Scatter s{seed};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QPointF c(area.left() + s.next(area.width()), area.top() + s.next(area.height()));
        // Wide areas get larger shapes: a 1600-pixel board draws sizes from 10 to 43, an 800-pixel
        // baby picture from 10 to 31.
        const double size = 10 + s.next(area.width() > 1000 ? 34 : 22);
        QColor tone = colour;
        tone.setAlpha(70 + s.next(120));
        p.setBrush(tone);
        switch (motif) {
            case Motif::Hearts: p.drawPath(heartPath(c, size)); break;
            case Motif::Stars: p.drawPath(starPath(c, size)); break;
            case Motif::Bubbles:
                p.setPen(QPen(tone, 3));
                p.setBrush(QColor(255, 255, 255, 60));
                p.drawEllipse(c, size, size);
                // Bubbles are the only motif with an outline; dropping the pen again leaves the
                // painter without one whichever motif was drawn.
                p.setPen(Qt::NoPen);
                break;
        }
    }
}

// --- Boards

enum class Shape { Ellipse, Rounded };

// The place is in board pixels. drawFrame and paintMaskPlace both work from the same Slot, which
// keeps the painted ring and the mask's opening in line.
struct Slot {
    Placement place;
    Shape shape;
};

struct BoardDesign {
    // Used only to seed the scattered motifs in drawBoard; it is neither drawn nor part of the
    // file name.
    const char* name;
    QColor top, bottom;  // background gradient
    QColor frame;        // frame ring
    QColor accent;       // motif and title
    Motif motif;
    QString title;
    std::vector<Slot> faces, babies;  // babies[1], when present, is the twin place
};

QRectF placeRect(const Placement& p) {
    return QRectF(p.Left, p.Top, p.Width, p.Height);
}

// The corner radius follows the rectangle passed in, so widened outlines get rounder corners: a
// 580-pixel square has 92.8, and the same square grown by 32 on each side has 644 * 0.16 = 103.04.
QPainterPath shapePath(const QRectF& r, Shape shape) {
    QPainterPath path;
    if (shape == Shape::Ellipse)
        path.addEllipse(r);
    else
        path.addRoundedRect(r, std::min(r.width(), r.height()) * 0.16,
                            std::min(r.width(), r.height()) * 0.16);
    return path;
}

// The board around each place: a cream field that the feathered edge of the face or baby
// melts into, a ring in the frame colour and a thin line of gold outside it.
void drawFrame(QPainter& p, const Slot& slot, const BoardDesign& d) {
    const QRectF r = placeRect(slot.place);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawPath(shapePath(r.adjusted(-14, -6, 22, 30), slot.shape));  // shadow
    p.setBrush(QColor(255, 250, 238));
    p.drawPath(shapePath(r.adjusted(-12, -12, 12, 12), slot.shape));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(d.frame, 16));
    // The 16-pixel pen is centred 20 pixels out and so covers 12 to 28, starting just where the
    // cream field ends.
    p.drawPath(shapePath(r.adjusted(-20, -20, 20, 20), slot.shape));
    p.setPen(QPen(QColor(236, 196, 90), 4));
    // The gold line covers 30 to 34 pixels out, leaving a gap of 2 after the ring. A place
    // therefore needs 34 free pixels around it for its frame to show whole.
    p.drawPath(shapePath(r.adjusted(-32, -32, 32, 32), slot.shape));
}

// The mask's value in a place falls from 255 inside to 0 at the place's border over
// `feather` pixels (smoothstep), so a rectangular face or baby fades into the frame.
double insideDistance(double x, double y, const QRectF& r, Shape shape) {
    // The result is a depth in pixels: positive inside the shape, 0 on its border and negative
    // outside, where paintMaskPlace clamps it to 0.
    const double cx = r.center().x(), cy = r.center().y();
    const double hx = r.width() / 2, hy = r.height() / 2;
    if (shape == Shape::Ellipse) {
        const double n = std::hypot((x - cx) / hx, (y - cy) / hy);
        // Here n is 0 at the centre and 1 on the border, and scaling by the shorter half-axis
        // makes this an approximation. In a 450 by 600 ellipse, a point halfway up the long axis
        // gives 0.5 * 225 = 112.5 though the border is 150 away, so the fade is wider along the
        // long axis.
        return (1.0 - n) * std::min(hx, hy);
    }
    // Must stay the same fraction as in shapePath, or the mask's corners would no longer follow
    // the drawn ones.
    const double radius = std::min(r.width(), r.height()) * 0.16;
    // These measure how far the point lies beyond the corner circles' centres on each axis. For a
    // 580-pixel square the radius is 92.8: the middle of a side gives qx = 92.8 and a negative qy,
    // hence depth 0, while the centre gives -197.2 for both, hence 92.8 + 197.2 = 290.
    const double qx = std::abs(x - cx) - (hx - radius), qy = std::abs(y - cy) - (hy - radius);
    const double outside =
        std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
    return radius - outside;
}

// Writes through raw row pointers with no bounds check of its own, so the place must lie inside
// the mask. writeBoard calls checkInside before drawMask for that reason.
void paintMaskPlace(QImage& mask, const Slot& slot, double feather) {
    const QRectF r = placeRect(slot.place);
    for (int y = slot.place.Top; y < slot.place.Top + slot.place.Height; ++y) {
        uchar* row = mask.scanLine(y);
        for (int x = slot.place.Left; x < slot.place.Left + slot.place.Width; ++x) {
            // Half a pixel is added to measure from the pixel's centre, which keeps the fade the
            // same on opposite sides.
            const double t =
                std::clamp(insideDistance(x + 0.5, y + 0.5, r, slot.shape) / feather, 0.0, 1.0);
            // Smoothstep flattens the fade at both ends, so no edge shows where it starts or
            // stops. Half way in, t = 0.5 gives 127.5, rounded to 128; at a quarter, 255 * 0.0625
            // * 2.5 gives 40.
            const int v = int(std::lround(255.0 * t * t * (3 - 2 * t)));
            uchar* px = row + 3 * x;
            // Keeping the larger value lets places overlap: a plain assignment would let the zero
            // corners of a later place punch holes in an earlier one. Three equal bytes make a
            // grey pixel.
            px[0] = px[1] = px[2] = uchar(std::max<int>(px[0], v));
        }
    }
}

// Paints from back to front: gradient, motifs, ribbon and title, frames, and at last the word
// panel. The layout is needed only to find the panel's top; the places come from the design.
QImage drawBoard(const BoardDesign& d, const BoardLayout& layout) {
    QImage board(kBoardWidth, kBoardHeight, QImage::Format_RGB32);
    QPainter p(&board);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kBoardHeight);
    sky.setColorAt(0, d.top);
    sky.setColorAt(1, d.bottom);
    p.fillRect(board.rect(), sky);
    // The seed comes from the design's name, so renaming a design rearranges its motifs.
    scatterMotif(p, board.rect(), d.motif, d.accent, 70, uint32_t(qHash(QLatin1String(d.name))));

    // A ribbon behind the title.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawRoundedRect(QRectF(460, 34, 680, 124), 60, 60);
    p.setFont(songFont(92, true));
    p.setPen(d.accent.darker(160));
    p.drawText(QRectF(0, 30, kBoardWidth, 130), Qt::AlignCenter, d.title);

    // Frames follow the motifs and title because their cream fields must cover whatever was
    // painted beneath the places.
    for (const Slot& s : d.faces) drawFrame(p, s, d);
    for (const Slot& s : d.babies) drawFrame(p, s, d);

    // The panel the kiosk writes its words on: light, so black text reads well.
    const int panelTop = std::min(layout.Word1Pos.Y, layout.Word2Pos.Y) - 30;
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(QPen(d.frame, 6));
    // With words at 950 and 1040 the panel starts at 920 and is 250 high, ending 30 pixels above
    // the board's lower edge. The lowest place in writeBoards ends at 840 and its gold line at
    // 874, so the panel touches no frame.
    p.drawRoundedRect(QRectF(70, panelTop, kBoardWidth - 140, kBoardHeight - 30 - panelTop), 40,
                      40);
    p.setPen(Qt::NoPen);
    p.setBrush(d.accent);
    p.drawPath(heartPath(QPointF(kBoardWidth - 150, panelTop + 60), 30));
    p.drawPath(starPath(QPointF(kBoardWidth - 230, panelTop + 140), 26));
    return board;
}

QImage drawMask(const BoardDesign& d) {
    // paintMaskPlace steps three bytes a pixel, so the format must stay a 24-bit one.
    QImage mask(kBoardWidth, kBoardHeight, QImage::Format_BGR888);
    // Black means 0 everywhere outside the places, and it is also the base that the maximum in
    // paintMaskPlace builds on.
    mask.fill(Qt::black);
    // Faces fade over 46 pixels and babies, whose places are mostly smaller, over 36.
    for (const Slot& s : d.faces) paintMaskPlace(mask, s, 46);
    for (const Slot& s : d.babies) paintMaskPlace(mask, s, 36);
    return mask;
}

// Order in the vectors decides the role: the first face becomes Face1Place and the second
// Face2Place, and the babies follow the same pattern. Places the design lacks keep BoardLayout's
// defaults. A third face would still be drawn and masked but would have no entry here.
BoardLayout layoutOf(const BoardDesign& d, WordPos word1, WordPos word2) {
    BoardLayout l;
    if (!d.faces.empty()) l.Face1Place = d.faces[0].place;
    if (d.faces.size() > 1) l.Face2Place = d.faces[1].place;
    if (!d.babies.empty()) l.BabyPlace = d.babies[0].place;
    if (d.babies.size() > 1) l.TwinPlace = d.babies[1].place;
    l.Word1Pos = word1;
    l.Word2Pos = word2;
    l.Word1Size = 54;  // 72 pixels at the stored size; about 24 on the screen
    l.Word2Size = 40;
    return l;
}

void checkInside(const BoardLayout& l) {
    // A negative coordinate is caught as well: slot() converts it to uint16_t, so -1 arrives as
    // 65535, far beyond the board. Places a design leaves out pass through the same test with
    // their default values.
    for (const Placement& p : {l.Face1Place, l.Face2Place, l.BabyPlace, l.TwinPlace})
        if (p.Left + p.Width > kBoardWidth || p.Top + p.Height > kBoardHeight)
            throw std::runtime_error("a demo place reaches outside the board");
}

void writeBoard(const QString& dir, const QString& folder, int number, const BoardDesign& d) {
    // The words start at x = 130, which is 60 pixels inside the panel's left edge at 70. drawBoard
    // takes the panel's top from these positions, so moving the words moves the panel too.
    const BoardLayout layout = layoutOf(d, {130, 950}, {130, 1040});
    checkInside(layout);
    // JPEG is lossy, so the mask's values come back only close to the painted ones; it is stored
    // at a higher quality than the board.
    const QByteArray container = packBoardContainer(layout, encodeJpeg(drawBoard(d, layout), 90),
                                                    encodeJpeg(drawMask(d), 95));
    // The kiosk's own reader must take what the demo writes.
    if (!parseBoardContainer(container).ok())
        throw std::runtime_error("demo board does not read back");
    // The number is padded to two digits, so 1 becomes 01.dat. Nothing is written unless the
    // container has been read back first.
    writeDemoFile(
        QStringLiteral("%1/%2/%3.dat").arg(dir, folder).arg(number, 2, 10, QLatin1Char('0')),
        container);
}

// The explicit casts are needed because braces refuse to narrow an int; they also keep the design
// tables short.
Slot slot(int l, int t, int w, int h, Shape shape) {
    return {{uint16_t(l), uint16_t(t), uint16_t(w), uint16_t(h)}, shape};
}

// The folder follows what a design holds: board1 one face and one baby, board2 two faces and one
// baby, board3 two faces and two babies. Its position in the array gives the file number, so
// one[0] becomes board1/01.dat.
void writeBoards(const QString& dir) {
    const QColor rose(226, 92, 140), sky(80, 140, 220), mint(60, 170, 140), gold(240, 170, 40),
        lilac(150, 110, 210), coral(240, 120, 90);
    // One face: the person on one side, the baby on the other.
    const BoardDesign one[] = {
        {"b1a",
         QColor(255, 226, 236),
         QColor(255, 246, 214),
         rose,
         rose,
         Motif::Hearts,
         QStringLiteral("未来宝宝"),
         {slot(170, 240, 450, 600, Shape::Ellipse)},
         {slot(860, 250, 580, 580, Shape::Rounded)}},
        {"b1b",
         QColor(214, 236, 255),
         QColor(236, 255, 244),
         sky,
         gold,
         Motif::Stars,
         QStringLiteral("宝贝驾到"),
         {slot(980, 240, 450, 600, Shape::Ellipse)},
         {slot(170, 250, 580, 580, Shape::Ellipse)}},
        {"b1c",
         QColor(236, 255, 236),
         QColor(255, 240, 220),
         mint,
         coral,
         Motif::Bubbles,
         QStringLiteral("幸福预言"),
         {slot(190, 250, 420, 560, Shape::Rounded)},
         {slot(840, 230, 600, 600, Shape::Ellipse)}},
    };
    // Two faces beside the baby in the middle.
    const BoardDesign two[] = {
        {"b2a",
         QColor(255, 232, 240),
         QColor(240, 232, 255),
         rose,
         rose,
         Motif::Hearts,
         QStringLiteral("爱的结晶"),
         {slot(90, 280, 390, 520, Shape::Ellipse), slot(1120, 280, 390, 520, Shape::Ellipse)},
         {slot(565, 260, 470, 470, Shape::Rounded)}},
        {"b2b",
         QColor(220, 240, 255),
         QColor(255, 250, 225),
         sky,
         gold,
         Motif::Stars,
         QStringLiteral("甜蜜一家"),
         {slot(100, 270, 380, 500, Shape::Rounded), slot(1120, 270, 380, 500, Shape::Rounded)},
         {slot(560, 250, 480, 480, Shape::Ellipse)}},
        {"b2c",
         QColor(245, 236, 255),
         QColor(230, 255, 240),
         lilac,
         lilac,
         Motif::Bubbles,
         QStringLiteral("三口之家"),
         {slot(90, 290, 390, 510, Shape::Ellipse), slot(1120, 290, 390, 510, Shape::Ellipse)},
         {slot(570, 280, 460, 460, Shape::Ellipse)}},
    };
    // Two faces and two babies.
    const BoardDesign twins[] = {
        {"b3a",
         QColor(255, 236, 226),
         QColor(255, 250, 236),
         coral,
         rose,
         Motif::Hearts,
         QStringLiteral("好事成双"),
         {slot(70, 250, 360, 480, Shape::Ellipse), slot(1170, 250, 360, 480, Shape::Ellipse)},
         {slot(470, 330, 320, 320, Shape::Rounded), slot(810, 330, 320, 320, Shape::Rounded)}},
        {"b3b",
         QColor(224, 244, 255),
         QColor(244, 236, 255),
         sky,
         gold,
         Motif::Stars,
         QStringLiteral("双喜临门"),
         {slot(70, 260, 360, 470, Shape::Rounded), slot(1170, 260, 360, 470, Shape::Rounded)},
         {slot(470, 300, 320, 320, Shape::Ellipse), slot(810, 380, 320, 320, Shape::Ellipse)}},
        {"b3c",
         QColor(236, 255, 240),
         QColor(255, 244, 250),
         mint,
         coral,
         Motif::Bubbles,
         QStringLiteral("双胞胎来啦"),
         {slot(80, 250, 350, 470, Shape::Ellipse), slot(1170, 250, 350, 470, Shape::Ellipse)},
         {slot(480, 320, 310, 310, Shape::Ellipse), slot(810, 320, 310, 310, Shape::Ellipse)}},
    };
    // One index walks the three arrays, so each needs at least three designs, and a fourth would
    // be written only with a higher bound.
    for (int i = 0; i < 3; ++i) {
        writeBoard(dir, QStringLiteral("board1"), i + 1, one[i]);
        writeBoard(dir, QStringLiteral("board2"), i + 1, two[i]);
        writeBoard(dir, QStringLiteral("board3"), i + 1, twins[i]);
    }
}

// --- Babies: blue tones for boys, pink for girls; an infant is a round bald head with a
// curl, big eyes and a pacifier or bonnet; an older child has hair, a smaller face and a
// shirt or dress.

const QColor kSkins[] = {QColor(255, 226, 200), QColor(248, 212, 180), QColor(236, 198, 160)};

void drawEyes(QPainter& p, QPointF left, QPointF right, double r, bool lashes) {
    for (QPointF c : {left, right}) {
        // Set again for each eye, because the lashes of the first one leave their pen behind.
        // After the second eye that pen is still set, so the caller must choose its own before
        // drawing on.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(c, r * 1.25, r * 1.15);
        p.setBrush(QColor(70, 45, 30));
        p.drawEllipse(c, r, r);
        p.setBrush(QColor(15, 10, 10));
        p.drawEllipse(c, r * 0.55, r * 0.55);
        p.setBrush(Qt::white);
        // Shifted up and to the left in both eyes rather than mirrored, as if one light shone on
        // them.
        p.drawEllipse(c + QPointF(-r * 0.35, -r * 0.4), r * 0.3, r * 0.3);
        if (lashes) {
            p.setPen(QPen(QColor(40, 25, 20), 4, Qt::SolidLine, Qt::RoundCap));
            for (int k = -1; k <= 1; ++k)
                p.drawLine(c + QPointF(k * r * 0.7, -r * 1.1),
                           c + QPointF(k * r * 0.95, -r * 1.55));
        }
    }
}

// Paints from back to front on an 800-pixel square, so later parts cover earlier ones. `variant`
// runs from 0 to 2 and picks the skin, the cloth's brightness, the hair colour and extras such as
// the pacifier or bonnet.
void drawBaby(QImage& picture, bool boy, bool infant, int variant) {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor light = boy ? QColor(200, 228, 255) : QColor(255, 214, 230);
    const QColor deep = boy ? QColor(90, 150, 230) : QColor(235, 110, 160);
    QRadialGradient bg(400, 330, 620);
    bg.setColorAt(0, light.lighter(112));
    bg.setColorAt(1, deep.lighter(variant == 1 ? 110 : 125));
    p.fillRect(picture.rect(), bg);
    // The sum differs for each of the twelve pictures, so none repeats another's scatter: the
    // first infant boy gets 0 + 1 + 10 = 11, the last infant girl 194 + 2 + 10 = 206.
    scatterMotif(p, picture.rect(), boy ? Motif::Stars : Motif::Hearts, Qt::white, 26,
                 uint32_t(variant * 97 + (boy ? 1 : 2) + (infant ? 10 : 20)));
    const QColor skin = kSkins[variant % 3];
    const QColor cloth = boy ? QColor(60, 120, 210).lighter(100 + 15 * variant)
                             : QColor(230, 90, 150).lighter(100 + 12 * variant);

    // Body.
    p.setPen(Qt::NoPen);
    p.setBrush(cloth);
    if (infant) {
        // Reaches down to 940, so the picture's lower edge cuts it off and the body seems to go on
        // below.
        p.drawEllipse(QRectF(170, 560, 460, 380));  // a round onesie
        p.setBrush(cloth.lighter(130));
        p.drawEllipse(QRectF(330, 610, 140, 90));  // bib
    } else {
        QPainterPath shirt;
        shirt.moveTo(150, 800);
        shirt.cubicTo(160, 640, 260, 600, 400, 600);
        shirt.cubicTo(540, 600, 640, 640, 650, 800);
        shirt.closeSubpath();
        p.drawPath(shirt);
        p.setBrush(skin.darker(105));
        // Spans 540 to 620 and so overlaps both the chin, at 555, and the shirt's top, at 600,
        // leaving no gap. The head is painted later and covers its upper end.
        p.drawRect(QRectF(360, 540, 80, 80));  // neck
        p.setBrush(Qt::white);
        if (boy) {  // collar
            p.drawPolygon(QPolygonF({QPointF(330, 605), QPointF(400, 640), QPointF(370, 680)}));
            p.drawPolygon(QPolygonF({QPointF(470, 605), QPointF(400, 640), QPointF(430, 680)}));
        } else {  // frill
            // Centres 30 apart with ellipses 36 wide make neighbours overlap by 6, which gives an
            // unbroken scalloped edge.
            for (int k = 0; k < 7; ++k) p.drawEllipse(QPointF(310 + k * 30, 620), 18, 14);
        }
    }

    // The face, hair and features below are placed relative to this centre and the radii that
    // follow, so the head can be moved or resized here; the body keeps its fixed coordinates.
    const QPointF head = infant ? QPointF(400, 380) : QPointF(400, 345);
    const double rx = infant ? 235 : 185, ry = infant ? 220 : 210;

    // Long hair falls behind the head.
    if (!infant && !boy) {
        // Repeats the colour choice of `hair`, which is declared only further down; change both
        // together or the back hair and the bangs will differ.
        p.setBrush(variant == 2 ? QColor(120, 70, 30) : QColor(50, 32, 22));
        p.drawRoundedRect(QRectF(head.x() - rx - 40, head.y() - 150, 2 * rx + 80, 390), 110, 110);
    }
    // Ears and face.
    p.setBrush(skin.darker(108));
    // Centred 6 pixels inside the face's edge, so the face painted next hides the inner part and
    // only the outer rim shows.
    p.drawEllipse(QPointF(head.x() - rx + 6, head.y() + 20), 42, 55);
    p.drawEllipse(QPointF(head.x() + rx - 6, head.y() + 20), 42, 55);
    p.setBrush(skin);
    p.drawEllipse(head, rx, ry);

    // Hair.
    const QColor hair = variant == 2 ? QColor(120, 70, 30) : QColor(50, 32, 22);
    if (infant) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(hair, 9, Qt::SolidLine, Qt::RoundCap));
        QPainterPath curl;
        // Begins 8 pixels below the top of the head, so the curl looks rooted in it rather than
        // floating above.
        curl.moveTo(head.x() - 10, head.y() - ry + 8);
        curl.cubicTo(head.x() - 60, head.y() - ry - 60, head.x() + 50, head.y() - ry - 70,
                     head.x() + 20, head.y() - ry - 10);
        p.drawPath(curl);
        p.setPen(Qt::NoPen);
        if (!boy) {  // a bow on a headband
            p.setBrush(QColor(255, 90, 140));
            p.drawEllipse(QPointF(head.x() + 95, head.y() - ry + 40), 44, 28);
            p.drawEllipse(QPointF(head.x() + 175, head.y() - ry + 80), 44, 28);
            p.setBrush(QColor(220, 50, 110));
            // The knot sits midway between the two loops: 95 and 175 give 135, and 40 and 80 give
            // 60.
            p.drawEllipse(QPointF(head.x() + 135, head.y() - ry + 60), 20, 20);
        }
    } else if (boy) {
        p.setBrush(hair);
        QPainterPath cap;
        cap.moveTo(head.x() - rx - 4, head.y() - 10);
        cap.cubicTo(head.x() - rx, head.y() - ry - 60, head.x() + rx, head.y() - ry - 60,
                    head.x() + rx + 4, head.y() - 10);
        // Goes back from right to left in steps of 370 / 8 = 46.25 pixels, with y switching
        // between 250 and 295 to form the spikes. The last point is at x = 215, and closing the
        // path joins it to the start.
        for (int k = 0; k <= 8; ++k)  // spiky fringe
            cap.lineTo(head.x() + rx - k * (2 * rx / 8), head.y() - 95 + (k % 2) * 45);
        cap.closeSubpath();
        p.drawPath(cap);
    } else {
        p.setBrush(hair);
        QPainterPath bangs;
        bangs.moveTo(head.x() - rx - 6, head.y() + 20);
        bangs.cubicTo(head.x() - rx, head.y() - ry - 50, head.x() + rx, head.y() - ry - 50,
                      head.x() + rx + 6, head.y() + 20);
        // The return curve runs below the outer one, so the shape is a band of hair and the face
        // beneath it stays uncovered.
        bangs.cubicTo(head.x() + rx - 30, head.y() - 90, head.x() - rx + 30, head.y() - 90,
                      head.x() - rx - 6, head.y() + 20);
        p.drawPath(bangs);
        p.setBrush(QColor(255, 80, 130));  // two bows
        for (double sx : {-1.0, 1.0}) {
            p.drawEllipse(QPointF(head.x() + sx * (rx - 10), head.y() - ry + 50), 34, 22);
            p.drawEllipse(QPointF(head.x() + sx * (rx + 40), head.y() - ry + 70), 34, 22);
        }
    }

    // Face.
    const double eyeY = head.y() + (infant ? 30 : 5);
    // An infant's eyes sit lower and further apart: y = 410 and 85 pixels from the middle, against
    // 350 and 70 for a child. Brows, cheeks, nose and mouth are measured from these values and
    // move with them.
    const double eyeDx = infant ? 85 : 70;
    drawEyes(p, QPointF(head.x() - eyeDx, eyeY), QPointF(head.x() + eyeDx, eyeY), infant ? 30 : 21,
             !boy);
    if (!infant) {
        p.setPen(QPen(hair, 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(head.x() - eyeDx - 30, eyeY - 45),
                   QPointF(head.x() - eyeDx + 25, eyeY - 52));
        p.drawLine(QPointF(head.x() + eyeDx + 30, eyeY - 45),
                   QPointF(head.x() + eyeDx - 25, eyeY - 52));
    }
    // Clears the pen left by the lashes or brows; otherwise the cheeks and nose would be outlined.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 140, 150, 110));
    p.drawEllipse(QPointF(head.x() - eyeDx - 40, eyeY + 70), 40, 26);
    p.drawEllipse(QPointF(head.x() + eyeDx + 40, eyeY + 70), 40, 26);
    p.setBrush(skin.darker(115));
    p.drawEllipse(QPointF(head.x(), eyeY + 55), infant ? 14 : 12, 10);

    const QPointF mouth(head.x(), eyeY + (infant ? 115 : 100));
    // Takes the place of the smile, so only the first infant of each kind has one.
    if (infant && variant == 0) {  // pacifier
        p.setBrush(boy ? QColor(120, 200, 255) : QColor(255, 150, 200));
        p.drawEllipse(mouth, 52, 30);
        p.setBrush(Qt::white);
        p.drawEllipse(mouth, 18, 18);
    } else {
        p.setBrush(QColor(200, 60, 70));
        QPainterPath smile;
        const double w = infant ? 40 : 62;
        smile.moveTo(mouth.x() - w, mouth.y() - 8);
        smile.cubicTo(mouth.x() - w * 0.6, mouth.y() + w * 0.9, mouth.x() + w * 0.6,
                      mouth.y() + w * 0.9, mouth.x() + w, mouth.y() - 8);
        // Closing adds the straight upper lip, which turns the curve into an open mouth that can
        // be filled.
        smile.closeSubpath();
        p.drawPath(smile);
        if (!infant) {
            p.setBrush(Qt::white);
            p.drawRect(QRectF(mouth.x() - w * 0.6, mouth.y() - 6, w * 1.2, 12));
        }
    }
    // Comes last so that the band and its pompom lie over the curl drawn earlier.
    if (infant && variant == 2) {  // a knitted bonnet
        p.setBrush(cloth.lighter(115));
        QPainterPath bonnet;
        bonnet.moveTo(head.x() - rx - 20, head.y() + 10);
        bonnet.cubicTo(head.x() - rx, head.y() - ry - 90, head.x() + rx, head.y() - ry - 90,
                       head.x() + rx + 20, head.y() + 10);
        bonnet.cubicTo(head.x() + rx - 40, head.y() - 110, head.x() - rx + 40, head.y() - 110,
                       head.x() - rx - 20, head.y() + 10);
        p.drawPath(bonnet);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(head.x(), head.y() - ry - 50), 34, 34);
    }
}

void writeBabies(const QString& dir) {
    const struct {
        int folder;
        // Folders data1 and data2 hold infant boys and girls, data3 and data4 older boys and
        // girls; three variants each make twelve files.
        bool boy, infant;
    } kinds[] = {{1, true, true}, {2, false, true}, {3, true, false}, {4, false, false}};
    for (const auto& k : kinds)
        for (int variant = 0; variant < 3; ++variant) {
            QImage picture(kBabySize, kBabySize, QImage::Format_RGB32);
            drawBaby(picture, k.boy, k.infant, variant);
            const QByteArray container = packBabyContainer(encodeJpeg(picture, 90));
            // The container must pass the kiosk's reader before it reaches the disk, as with the
            // boards.
            if (!parseBabyContainer(container).ok())
                throw std::runtime_error("demo baby does not read back");
            writeDemoFile(QStringLiteral("%1/data%2/%3.dat")
                              .arg(dir)
                              .arg(k.folder)
                              .arg(variant + 1, 2, 10, QLatin1Char('0')),
                          container);
        }
}

// --- Partner photos: a grown-up portrait in a studio. photo1 is offered when person 1 is a
// man, so it holds women; photo2 holds men.

QImage drawPortrait(bool man, int variant) {
    // The coordinates below are fixed for 360 by 480 and do not follow the constants.
    QImage picture(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient studio(0, 0, 0, kPhotoHeight);
    studio.setColorAt(0, QColor(170 + 20 * variant, 190, 210 - 20 * variant));
    studio.setColorAt(1, QColor(90, 100 + 10 * variant, 120));
    p.fillRect(picture.rect(), studio);
    // Shifted by one from the babies' choice: variant 0 takes the second tone, and variant 2 wraps
    // round to the first.
    const QColor skin = kSkins[(variant + 1) % 3];
    const QColor hair = variant == 1 ? QColor(110, 70, 35) : QColor(30, 22, 18);
    const QPointF head(180, 200);
    p.setPen(Qt::NoPen);
    if (!man) {
        p.setBrush(hair);
        // Painted before the shoulders, neck and face, so the long hair falls behind them.
        p.drawRoundedRect(QRectF(70, 90, 220, 300), 90, 90);
    }
    p.setBrush(man ? QColor(40 + 30 * variant, 50, 80) : QColor(200, 80 + 30 * variant, 120));
    p.drawRoundedRect(QRectF(40, 360, 280, 200), 90, 90);  // shoulders
    p.setBrush(skin.darker(106));
    // Reaches from 280 to 370, under the chin at 310 and over the shoulders from 360, so the parts
    // join.
    p.drawRect(QRectF(150, 280, 60, 90));
    if (man) {
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(150, 362), QPointF(180, 410), QPointF(210, 362)}));
        p.setBrush(QColor(170, 40, 50));
        p.drawPolygon(QPolygonF(
            {QPointF(174, 380), QPointF(186, 380), QPointF(190, 440), QPointF(170, 440)}));
    }
    p.setBrush(skin);
    p.drawEllipse(head, 88, 110);
    p.setBrush(hair);
    QPainterPath top;
    top.moveTo(head.x() - 92, head.y() - 5);
    top.cubicTo(head.x() - 95, head.y() - 150, head.x() + 95, head.y() - 150, head.x() + 92,
                head.y() - 5);
    // The return curve is lopsided, with control points 70 to the right but only 40 to the left,
    // so the hairline sweeps to one side. A man's is higher and shows more forehead.
    top.cubicTo(head.x() + 70, head.y() - (man ? 65 : 50), head.x() - 40,
                head.y() - (man ? 85 : 60), head.x() - 92, head.y() - 5);
    p.drawPath(top);
    for (double sx : {-1.0, 1.0}) {
        const QPointF eye(head.x() + sx * 36, head.y() + 5);
        p.setBrush(Qt::white);
        p.drawEllipse(eye, 14, 8);
        p.setBrush(QColor(50, 35, 25));
        p.drawEllipse(eye, 7, 7);
        p.setPen(QPen(hair, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(eye + QPointF(-16, man ? -20 : -22), eye + QPointF(16, man ? -22 : -26));
        // Removes the brow's pen, or the second eye would be drawn with an outline.
        p.setPen(Qt::NoPen);
    }
    p.setPen(QPen(skin.darker(130), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(head.x(), head.y() + 15), QPointF(head.x() - 6, head.y() + 45));
    p.setPen(QPen(man ? QColor(150, 70, 60) : QColor(200, 50, 80), man ? 4 : 7, Qt::SolidLine,
                  Qt::RoundCap));
    QPainterPath smile;
    smile.moveTo(head.x() - 28, head.y() + 65);
    smile.quadTo(head.x(), head.y() + 85, head.x() + 28, head.y() + 65);
    // The brush still holds the iris colour, and drawPath would fill even this open curve with it.
    p.setBrush(Qt::NoBrush);
    p.drawPath(smile);
    return picture;
}

void writePhotos(const QString& dir) {
    const struct {
        // Carries both the folder and the extension, and the extension decides the format written
        // below.
        const char* name;
        bool man;
        int variant;
    } photos[] = {{"photo1/woman1.jpg", false, 0}, {"photo1/woman2.jpeg", false, 1},
                  {"photo1/woman3.bmp", false, 2}, {"photo2/man1.jpg", true, 0},
                  {"photo2/man2.jpg", true, 1},    {"photo2/man3.bmp", true, 2}};
    for (const auto& ph : photos) {
        const QImage picture = drawPortrait(ph.man, ph.variant);
        const QString path = dir + QLatin1Char('/') + QLatin1String(ph.name);
        // A name without this exact lower-case ending is written as JPEG, whatever its extension,
        // so another format needs its own branch.
        if (path.endsWith(QLatin1String(".bmp"))) {
            writeDemoBitmap(path, picture);
        } else {
            writeDemoFile(path, encodeJpeg(picture, 90));
        }
    }
}

// --- Word lists, GBK with CR LF as the kiosk's Windows-made files have them. A TAB in a
// Word2 line breaks it into two lines on the picture.

void writeWordList(const QString& path, const QStringList& lines) {
    // The list is gathered in memory first, so a word that cannot be encoded stops it before the
    // file is written.
    QByteArray bytes;
    for (const QString& line : lines) {
        const std::optional<QByteArray> encoded = encodeGbk(line);
        if (!encoded) throw std::runtime_error("a demo word has no GBK form");
        // The last line gets its CR LF too.
        bytes += *encoded + "\r\n";
    }
    writeDemoFile(path, bytes);
}

// The lists are written one after another, so if a later one fails, the earlier ones are already
// in the folder.
void writeWords(const QString& dir) {
    writeWordList(dir + QStringLiteral("/word.dat"),
                  {QStringLiteral("宝宝聪明又可爱，全家笑开怀！"), QStringLiteral("健康快乐每一天"),
                   QStringLiteral("小小天使降人间"), QStringLiteral("未来的小明星就是我"),
                   QStringLiteral("爸爸妈妈的心肝宝贝"), QStringLiteral("吉祥如意，幸福美满"),
                   QStringLiteral("聪明伶俐人人夸"), QStringLiteral("笑口常开好运来"),
                   QStringLiteral("长大一定有出息"), QStringLiteral("活泼可爱惹人疼"),
                   QStringLiteral("一家人开开心心"), QStringLiteral("福气满满，喜气洋洋")});
    writeWordList(dir + QStringLiteral("/word1.dat"),
                  {QStringLiteral("像爸爸一样帅气"), QStringLiteral("爸爸的好帮手"),
                   QStringLiteral("和爸爸一起踢足球\t天天都开心"), QStringLiteral("爸爸的开心果"),
                   QStringLiteral("继承爸爸的好脾气"), QStringLiteral("爸爸说：宝贝最棒！"),
                   QStringLiteral("眼睛像爸爸\t笑容也像爸爸"), QStringLiteral("跟着爸爸去旅行"),
                   QStringLiteral("爸爸的骄傲"), QStringLiteral("又高又壮像爸爸"),
                   QStringLiteral("和爸爸一样聪明")});
    writeWordList(dir + QStringLiteral("/word2.dat"),
                  {QStringLiteral("像妈妈一样美丽"), QStringLiteral("妈妈的贴心宝贝"),
                   QStringLiteral("和妈妈一起唱歌\t快乐每一天"), QStringLiteral("妈妈的小棉袄"),
                   QStringLiteral("继承妈妈的好手艺"), QStringLiteral("妈妈说：宝贝真乖！"),
                   QStringLiteral("眼睛像妈妈\t酒窝也像妈妈"), QStringLiteral("跟着妈妈去公园"),
                   QStringLiteral("妈妈的骄傲"), QStringLiteral("温柔善良像妈妈"),
                   QStringLiteral("和妈妈一样聪明")});
}

void writeTemplates(const QString& dir) {
    // The parts run in turn and the first failure ends the writer; nothing here removes files
    // already written. KioskError is passed on as a plain std::runtime_error that keeps only the
    // message, while other exceptions go through unchanged.
    try {
        writeBoards(dir);
        writeBabies(dir);
        writePhotos(dir);
        writeWords(dir);
    } catch (const KioskError& e) {
        throw std::runtime_error(e.what());
    }
}

const DemoWriterRegistrar demoTemplates({50,
                                         "templates (boards, babies, word lists, partner photos)",
                                         writeTemplates});

}  // namespace
