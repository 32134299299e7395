// F2 to the page delivered, at full resolution, on the PDF printer target (the kiosk's own
// share of a print: the margin dialog answered, the picture composed at the printer's
// resolution, the page drawn and written, then counted, archived and journalled), for A6 and
// A4 at 300 and 600 dpi. The floor is the composition alone at the same size (the core's, from
// the shown result's snapshot), which a print at full resolution cannot do without.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "app/mainform.h"
#include "bench/benchfolder.h"
#include "capture/democamera.h"
#include "prediction/compose.h"
#include "printing/printlayout.h"

namespace {

struct PrintFolder {
    QTemporaryDir dir;
    QString error;  // empty when the folder is ready

    PrintFolder() : error(writeDemoFolder(dir.path())) {}

    // config.dat for prints on paper at dpi, composed at full resolution on the PDF target.
    bool configure(int paper, int dpi) const {
        QFile config(dir.filePath(QStringLiteral("config.dat")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        const QByteArray text =
            "[Print]\r\nFullResolution=1\r\nPaperType=" + QByteArray::number(paper) +
            "\r\n[Camera]\r\nSource=demo\r\n[Printer]\r\nName=PDF\r\n"
            "Resolution=" +
            QByteArray::number(dpi) + "\r\n";
        return config.write(text) == text.size();
    }
};

PrintFolder& printFolder() {
    static PrintFolder f;
    return f;
}

// A kiosk on the folder showing a couple's result, composed from two demo-camera faces.
std::unique_ptr<TFrmMain> kioskWithResult(const PrintFolder& f) {
    bool refused = false;
    KioskServices services;
    services.programDir = f.dir.path();
    services.requestEnd = [&refused](int) { refused = true; };
    // A box (no sound server, say) is no reason not to print.
    services.errorBox = [](const QString&) {};
    auto form = std::make_unique<TFrmMain>(std::move(services));
    form->setGeometry(0, 0, 1024, 768);
    form->show();
    QCoreApplication::processEvents();
    if (refused) return nullptr;
    const QImage frame = drawDemoFrame(0.5).convertToFormat(QImage::Format_BGR888);
    form->Face1Bitmap = frame.copy(200, 60, 240, 320);
    form->Face2Bitmap = frame.copy(210, 70, 240, 320);
    form->TestTwoed = true;
    form->FaceCount = 2;
    form->ScreenState = ScreenFace;
    form->ComposeResult();
    if (refused || form->ScreenState != ScreenResult) return nullptr;
    return form;
}

// The margin dialog, confirmed as the attendant's Enter would, as soon as it runs.
void confirmTheMarginDialog() {
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->accept();
    });
}

void printAt(benchmark::State& state, int paper, int dpi, bool composeOnly) {
    PrintFolder& f = printFolder();
    if (!f.error.isEmpty() || !f.configure(paper, dpi)) {
        state.SkipWithError(f.error.isEmpty() ? "cannot write config.dat" : qPrintable(f.error));
        return;
    }
    std::unique_ptr<TFrmMain> form = kioskWithResult(f);
    if (!form) {
        state.SkipWithError("the kiosk did not compose a result on the demo folder");
        return;
    }
    const PrintLayout layout = computePrintLayout(paperFor(uint8_t(paper)), PrintMargins{}, dpi,
                                                  form->ResultBitmap.size());
    const QRect rectangle = layout.picture.toQRect();
    QDir prints(f.dir.filePath(QStringLiteral("prints")));
    for (auto _ : state) {
        if (composeOnly) {
            const QImage picture =
                composeResultPicture(form->Shown.input, rectangle.width(), rectangle.height());
            benchmark::DoNotOptimize(picture.constBits());
            continue;
        }
        const qsizetype before = prints.entryList(QDir::Files).size();
        confirmTheMarginDialog();
        form->PrintResult();
        state.PauseTiming();
        if (prints.entryList(QDir::Files).size() != before + 1) {
            state.SkipWithError("no page was written");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["picture_mpix"] = double(rectangle.width()) * rectangle.height() / 1e6;
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

#define PRINT_BENCH(name, paper, dpi, composeOnly) \
    void name(benchmark::State& s) {               \
        printAt(s, paper, dpi, composeOnly);       \
    }                                              \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)

PRINT_BENCH(BM_PrintA6At300, 1, 300, false);
PRINT_BENCH(BM_PrintA6At600, 1, 600, false);
PRINT_BENCH(BM_PrintA4At300, 3, 300, false);
PRINT_BENCH(BM_PrintA4At600, 3, 600, false);
PRINT_BENCH(BM_PrintComposeA6At300, 1, 300, true);
PRINT_BENCH(BM_PrintComposeA6At600, 1, 600, true);
PRINT_BENCH(BM_PrintComposeA4At300, 3, 300, true);
PRINT_BENCH(BM_PrintComposeA4At600, 3, 600, true);

}  // namespace
