// Painting the form and the column of picture buttons.
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>

#include "app/mainform.h"
#include "platform/bitmap.h"
#include "platform/errorbox.h"
#include "platform/errors.h"

namespace {
constexpr int kButtonCount = 10;
constexpr int kHitWidth = 134, kHitHeight = 46;  // edges included: 135 x 47 pixels
}  // namespace

void TFrmMain::FormPaint() {
    Surface.fill(Surface.image().rect(), ButtonFaceColour());
    Surface.draw(QPoint(0, 0), BackgroundBitmap);
    DrawScreenContent();
    DrawButtons();
    DrawSupplyNotice();
}

void TFrmMain::DrawScreenContent() {
    switch (ScreenState) {
        case ScreenLiveVideo: DrawThumbnails(); break;
        case ScreenFraming:
        case ScreenFace: RedrawFraming(); break;
        case ScreenResult: ShowResult(); break;
        default: break;
    }
}

void TFrmMain::EraseRect(const Rect& rect) {
    Surface.erase(rect.toQRect(), BackgroundBitmap);
}

void TFrmMain::LoadButtonPictures() {
    const QString base = ProgramDir + QStringLiteral("button/");
    for (int i = 0; i < kButtonCount; ++i) {
        for (int k = 1; k <= 3; ++k) {
            const QString path =
                base + QChar(QLatin1Char('a').unicode() + i) + QStringLiteral("-%1.bmp").arg(k);
            QImage picture;
            try {
                picture = readBitmapFile(path);
            } catch (const KioskError&) {
                // Missing, damaged or too large: the kiosk's own message below covers all.
            }
            if (picture.isNull()) {
                // The pictures loaded so far stay in the list and are freed with it.
                showErrorBox(QStringLiteral("按钮图片出错！"));
                RequestEnd(1);
                return;
            }
            ButtonPictures.push_back(picture.convertToFormat(QImage::Format_RGB32));
        }
    }
}

void TFrmMain::FreeButtonPictures() {
    ButtonPictures.clear();
}

void TFrmMain::DrawButtonPicture(uint8_t n, int picture) {
    if (n < 1 || n > kButtonCount || picture < 1 || picture > 3) return;
    const size_t index = 3 * size_t(n - 1) + size_t(picture - 1);
    if (index >= ButtonPictures.size()) return;
    Surface.draw(ButtonPos[n], ButtonPictures[index]);
}

void TFrmMain::DrawButtons() {
    // The pressed picture belongs to the moment of the press: a full repaint, as when the
    // dialog the press opened closes (the dialog took the release), shows the hot picture,
    // so the button does not look stuck down.
    for (uint8_t i = 1; i <= kButtonCount; ++i) DrawButtonPicture(i, i != HotButton ? 1 : 2);
}

uint8_t TFrmMain::ButtonAt(int x, int y) const {
    for (uint8_t i = 1; i <= kButtonCount; ++i) {
        const QPoint p = ButtonPos[i];
        if (PointInRect(Rect{p.x(), p.y(), p.x() + kHitWidth, p.y() + kHitHeight}, x, y)) return i;
    }
    return 0;
}

void TFrmMain::SetHotButton(uint8_t n) {
    if (n == HotButton) return;
    if (HotButton != 0) DrawButtonPicture(HotButton, 1);
    HotButton = n;
    if (n != 0) {
        DrawButtonPicture(n, 2);
        PlayShortSound(QStringLiteral("button.wav"));
    }
    // Moving off a pressed button, or onto another one, ends the press.
    if (ButtonDown) SetButtonDown(false);
}

void TFrmMain::SetButtonDown(bool down) {
    if (down == ButtonDown) return;
    ButtonDown = down;
    if (HotButton == 0) return;
    DrawButtonPicture(HotButton, down ? 3 : 2);
    if (down) {
        PlayShortSound(QStringLiteral("click.wav"));
        const unsigned closedBefore = WindowsClosed();
        RunButtonCommand(HotButton);
        // A dialog the command opened took the release: once it has closed with no mouse
        // button held, the press is over, so the next click (or a touch, which brings no move
        // before it) runs its command rather than nothing.
        if (ButtonDown && WindowsClosed() != closedBefore &&
            !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
            ButtonDown = false;
            if (HotButton != 0) DrawButtonPicture(HotButton, 2);
        }
    }
}

void TFrmMain::RunButtonCommand(uint8_t n) {
    switch (n) {
        case 1: StartRun(); break;
        case 2: NewPhoto(); break;
        case 3: PartnerPhoto(); break;
        case 4:
            if (ScreenState == ScreenFace && (!TestTwoed || FaceCount > 1)) ComposeResult();
            break;
        case 5:
            if (ScreenState == ScreenResult) NextBoard();
            break;
        case 6: ChoosePaper(); break;
        case 7:
            if (ScreenState == ScreenResult) PrintResult();
            break;
        case 8: ShowVideoFormatDialog(); break;
        case 9: ShowVideoSourceDialog(); break;
        case 10: ConfirmExit(); break;
        default: break;
    }
}

void TFrmMain::NewPhoto() {
    FaceCount = 0;
    Face1Bitmap.fill(QColor(0, 0, 255));
    if (TestTwoed) Face2Bitmap.fill(QColor(0, 0, 255));
    EraseRect(ResultRect);
    EraseRect(Face1Rect);
    EraseRect(Face2Rect);
    DrawThumbnails();
    ShowLiveVideo();
}

void TFrmMain::PartnerPhoto() {
    LoadPartnerPhoto();
    // On the result screen this shows the result as it was built; only F3 there rebuilds it.
    if (SelInamoratoed) DrawScreenContent();
}

// --- Mouse ---------------------------------------------------------------------------

void TFrmMain::FormMouseMove(int x, int y) {
    SetHotButton(ButtonAt(x, y));
    if (ScreenState == ScreenFraming) FramingMouseMove(x, y);
}

void TFrmMain::FormMouseDown(Qt::MouseButton button, int x, int y) {
    // The press uses the hot button of the last move; the point is not tested again.
    if (button == Qt::LeftButton) SetButtonDown(true);
    // Any mouse button drags the crop frame.
    if (ScreenState == ScreenFraming) FramingMouseDown(x, y);
}

void TFrmMain::FormMouseUp(Qt::MouseButton, int, int) {
    SetButtonDown(false);
    if (ScreenState == ScreenFraming) FramingMouseUp();
}

void TFrmMain::FormDblClick(Qt::MouseButton button) {
    // Only a double click of the left button cuts.
    if (button == Qt::LeftButton && ScreenState == ScreenFraming) FramingDblClick();
}

void TFrmMain::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint() - SceneOrigin;
    FormMouseMove(p.x(), p.y());
}

void TFrmMain::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint() - SceneOrigin;
    FormMouseDown(event->button(), p.x(), p.y());
}

void TFrmMain::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint() - SceneOrigin;
    FormMouseUp(event->button(), p.x(), p.y());
}

void TFrmMain::mouseDoubleClickEvent(QMouseEvent* event) {
    // As on the original platform, the second press of a double click reports the double
    // click first and then a press.
    const QPoint p = event->position().toPoint() - SceneOrigin;
    FormDblClick(event->button());
    FormMouseDown(event->button(), p.x(), p.y());
}
