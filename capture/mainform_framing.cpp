// Framing on the main form: the head outline over the snapshot, the crop frame moved and
// resized with the mouse, and the cut that makes a face.
#include <QFile>

#include "app/mainform.h"
#include "capture/framinggeometry.h"
#include "capture/framingrenderer.h"
#include "platform/errors.h"
#include "platform/jpeg.h"

// Resources of a static library are registered by hand; this must sit outside any namespace.
static void registerKioskResources() {
    Q_INIT_RESOURCE(kiosk);
}

namespace {
constexpr uint32_t clRed = 255;  // 0x00BBGGRR

CornerHandles storedHandles(const TFrmMain& form) {
    return CornerHandles{form.HandleTopLeft, form.HandleTopRight, form.HandleBottomRight,
                         form.HandleBottomLeft};
}
}  // namespace

void TFrmMain::PrepareHeadOutline() {
    registerKioskResources();
    QFile file(QStringLiteral(":/headoutline.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        throw KioskError(QStringLiteral("The head outline picture is missing from the program"));
    const HeadOutline outline = reduceHeadOutline(decodeJpeg(file.readAll()));
    HeadOutlineBitmap = outline.picture;
    AspectRatio = outline.aspectRatio;
}

void TFrmMain::StartFraming() {
    TintColour = clRed;
    PhotoRect = WorkRect;
    CropRect = startingCropRect(PhotoRect);
    RenderFraming();
    ScreenState = ScreenFraming;
    DrawCornerHandles();
}

void TFrmMain::RenderFraming() {
    FramingPainter.render(FramingBitmap, CaptureBitmap, HeadOutlineBitmap, PhotoRect, CropRect,
                          TintColour);
    const qreal scale = devicePixelRatioF();
    if (scale > 1.0) {
        // The same rectangles in the screen's pixels; the renderer keeps its own stretched
        // snapshot, so a drag step there is as cheap as here.
        const auto scaled = [scale](const Rect& r) {
            return Rect{qRound(r.Left * scale), qRound(r.Top * scale), qRound(r.Right * scale),
                        qRound(r.Bottom * scale)};
        };
        SharpFramingPainter.render(FramingSharpBitmap, CaptureBitmap, HeadOutlineBitmap,
                                   scaled(PhotoRect), scaled(CropRect), TintColour);
    }
    Surface.draw(QPoint(PhotoRect.Left, PhotoRect.Top), FramingPainter.screenPicture(),
                 scale > 1.0 ? SharpFramingPainter.screenPicture() : QImage());
}

void TFrmMain::RefreshFramingIfChanged() {
    if (FrameChanged) RenderFraming();
}

void TFrmMain::DrawCornerHandles() {
    if (ScreenState != ScreenFraming) return;
    const CornerHandles handles = cornerHandles(CropRect);
    HandleTopLeft = handles.topLeft;
    HandleTopRight = handles.topRight;
    HandleBottomRight = handles.bottomRight;
    HandleBottomLeft = handles.bottomLeft;
    // Inverted, so drawing the same handles again takes them away without a repaint.
    for (const Rect& r : {HandleTopLeft, HandleTopRight, HandleBottomRight, HandleBottomLeft})
        Surface.invertFocusRect(r.toQRect());
}

void TFrmMain::RedrawFraming() {
    DrawThumbnails();
    Surface.stretchDraw(PhotoRect.toQRect(), FramingBitmap, FramingSharpBitmap);
    DrawCornerHandles();
}

void TFrmMain::DrawThumbnails() {
    Surface.stretchDraw(Face1Rect.toQRect(), Face1Bitmap);
    if (TestTwoed || SelInamoratoed) Surface.stretchDraw(Face2Rect.toQRect(), Face2Bitmap);
}

void TFrmMain::CropFace() {
    // Cut from the clean snapshot at its own resolution; the tint lives only in FramingBitmap.
    const Rect source =
        cropSourceRect(CropRect, PhotoRect, CaptureBitmap.width(), CaptureBitmap.height());
    FramingBitmap = cutFace(CaptureBitmap, source);
    FramingSharpBitmap = QImage();  // the cut face has its own pixels
    ++FaceCount;
    if (FaceCount == 2)
        Face2Bitmap = FramingBitmap;
    else
        Face1Bitmap = FramingBitmap;
    PhotoRect = Rect{WorkRect.Left + 92, WorkRect.Top, WorkRect.Left + 368, WorkRect.Bottom};
    ScreenState = ScreenFace;
    SetFormCursor(Qt::ArrowCursor);
    EraseRect(WorkRect);
    RedrawFraming();
}

// --- Mouse on the framing screen -----------------------------------------------------

void TFrmMain::FramingMouseMove(int x, int y) {
    if (ScreenState != ScreenFraming) return;
    if (DragMode == DragNone) {
        SetFormCursor(framingCursorAt(storedHandles(*this), CropRect, x, y));
        return;
    }
    if (x == LastMouseX && y == LastMouseY) return;
    // A rejected step keeps the last mouse position, so the frame waits for the mouse to
    // come back to where its edges fit.
    const std::optional<Rect> next =
        dragStep(DragMode, CropRect, PhotoRect, x - LastMouseX, y - LastMouseY, AspectRatio);
    if (!next) return;
    DrawCornerHandles();  // at the old place, which takes them away
    FrameChanged = true;
    CropRect = *next;
    LastMouseX = x;
    LastMouseY = y;
    RefreshFramingIfChanged();
}

void TFrmMain::FramingMouseDown(int x, int y) {
    if (ScreenState != ScreenFraming) return;
    RefreshFramingIfChanged();
    const uint8_t mode = dragModeAt(storedHandles(*this), CropRect, x, y);
    if (mode != DragNone) DragMode = mode;
    LastMouseX = x;
    LastMouseY = y;
}

void TFrmMain::FramingMouseUp() {
    if (ScreenState != ScreenFraming) return;
    DragMode = DragNone;
    if (FrameChanged) DrawCornerHandles();
}

void TFrmMain::FramingDblClick() {
    // The hand shows only inside the frame and off the handles.
    if (ScreenState == ScreenFraming && FormCursor == Qt::PointingHandCursor) CropFace();
}
