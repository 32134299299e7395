// The paper dialog and the print job of the main form.
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include "app/mainform.h"
#include "platform/errors.h"
#include "platform/profilefile.h"
#include "prediction/compose.h"
#include "printing/printer.h"
#include "printing/printlayout.h"
#include "printing/printmargin.h"
#include "printing/selectpaper.h"

namespace {

const QString kJobTitle = QStringLiteral("Velmora");
const QString kDisclaimer = QStringLiteral("本测试结果纯属娱乐");
constexpr int kDisclaimerPoints = 9;
constexpr int kMarginDialogOk = 1;

// The sheet asked of the printer: a user-defined size of the short side by the long side
// plus 10 mm, in tenths of a millimetre. ExactMatch keeps a size near a standard one (105 x
// 158 is near A6) from snapping to it.
QPageSize requestedPaper(const PaperSpec& paper) {
    const QSizeF size(paper.paperWidth / 10.0, paper.paperLength / 10.0);
    return QPageSize(size, QPageSize::Millimeter,
                     QStringLiteral("Velmora %1 x %2 mm").arg(size.width()).arg(size.height()),
                     QPageSize::ExactMatch);
}

// Draws the one page: the picture stretched smoothly into its rectangle, the disclaimer in
// black without a background box, right-aligned under the picture.
void drawPage(QPainter& painter, const QImage& picture, const PrintLayout& layout, int dpi) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(layout.picture.toQRect(), picture);

    // The face is the kiosk's Song face, which holds the characters.
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pointsToPixels(kDisclaimerPoints, dpi));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics = painter.fontMetrics();
    const QPoint topLeft = disclaimerTopLeft(layout, metrics.horizontalAdvance(kDisclaimer));
    painter.drawText(QPoint(topLeft.x(), topLeft.y() + metrics.ascent()), kDisclaimer);
}

// [Print] FullResolution= in config.dat: 0 (the default) prints the screen picture
// stretched into its rectangle; any other value composes the picture again at the
// rectangle's size in device pixels. Read at every print, like the printer's own settings.
bool fullResolutionWanted(const QString& programDir) {
    const ProfileFile config = ProfileFile::load(programDir + QStringLiteral("config.dat"));
    return config.readInteger(QStringLiteral("Print"), QStringLiteral("FullResolution"), 0) != 0;
}

// Larger rectangles (A4 from a 1200 dpi queue) are built at this size and stretched.
constexpr int64_t kMaxFullResolutionPixels = int64_t(40) * 1000 * 1000;

}  // namespace

// The picture drawn into the print rectangle at full resolution: the composition of
// ResultBitmap made again at the rectangle's size, so the faces, the baby and the board keep
// the detail of their sources instead of the 568 x 399 screen picture's. The form's inputs
// are first checked against the screen picture: where they no longer make it (a rebuild that
// failed after reading its board) or cannot be built at print size, the screen picture is
// printed, as the print must show what the customer saw.
QImage TFrmMain::BuildPrintPicture(const QRect& rectangle) {
    try {
        QImage screen;
        BuildResultPicture(screen, ResultRect.width(), ResultRect.height());
        if (screen != ResultBitmap) return ResultBitmap;
        const QSize box = boxWithinPixels(rectangle.size(), kMaxFullResolutionPixels);
        QImage picture;
        BuildResultPicture(picture, box.width(), box.height());
        // The rectangle keeps the ratio of the screen picture, whose size was cut to whole
        // pixels, so the board fitted into it can come out a few rows or columns short (1336
        // x 1002 in 1336 x 1004 for a 4:3 board on A6): they are repeated, as the screen
        // repeats them, so that the page holds one image pixel per device pixel.
        if (box == rectangle.size() && picture.size() != box) picture = stretchToBgr(picture, box);
        return picture;
    } catch (const KioskError&) {
        return ResultBitmap;
    }
}

void TFrmMain::ChoosePaper() {
    NoteActivity();
    TFrmSelectPaper dialog(this);
    dialog.PaperType = PaperType;
    dialog.Edit1->setFocus();
    if (dialog.exec() == QDialog::Accepted) PaperType = dialog.PaperType;
}

void TFrmMain::PrintResult() {
    NoteActivity();

    {
        TFrmPrintMargin dialog(this);
        dialog.SpinEdit1->setValue(PrintLeftMargin);
        dialog.SpinEdit2->setValue(PrintRightMargin);
        dialog.SpinEdit3->setValue(PrintTopMargin);
        dialog.SpinEdit4->setValue(PrintBottomMargin);
        dialog.LblPaper->setText(paperCaption(PaperType));
        dialog.LblPaper->adjustSize();
        if (dialog.exec() != kMarginDialogOk) return;  // nothing printed, counted or saved
        PrintLeftMargin = dialog.SpinEdit1->integerValue();
        PrintRightMargin = dialog.SpinEdit2->integerValue();
        PrintTopMargin = dialog.SpinEdit3->integerValue();
        PrintBottomMargin = dialog.SpinEdit4->integerValue();
    }

    const PaperSpec paper = paperFor(PaperType);
    PrintedPaper = paper.printedPaper;

    std::unique_ptr<PrintTarget> target = openPrintTarget(ProgramDir);
    QPrinter& printer = target->printer();
    // A printer that cannot take the size keeps its own paper and the job goes on.
    printer.setPageSize(requestedPaper(paper));
    const int dpi = printer.logicalDpiY();  // read after the paper and before the orientation
    const PrintMargins margins{PrintLeftMargin, PrintTopMargin, PrintRightMargin,
                               PrintBottomMargin};
    const PrintLayout layout = computePrintLayout(paper, margins, dpi, ResultBitmap.size());
    printer.setPageOrientation(layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(kJobTitle);

    const QImage picture = fullResolutionWanted(ProgramDir)
                               ? BuildPrintPicture(layout.picture.toQRect())
                               : ResultBitmap;
    QPainter painter;
    if (!painter.begin(&printer))
        throw KioskError(
            QStringLiteral("Printing on %1 could not start.").arg(target->destination()));
    try {
        drawPage(painter, picture, layout, dpi);
    } catch (...) {
        painter.end();  // the document is ended also when drawing fails
        throw;
    }
    // Only the end hands the page over (the PDF file is written, the job is sent to CUPS).
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw KioskError(QStringLiteral("Printing on %1 failed.").arg(target->destination()));

    RecordPrint();
}

void TFrmMain::RecordPrint() {
    CountPrint();
    SaveStats();
    ArchiveResult();
    SaveSettings();
}
