// Start-up to the first painted frame on a kiosk whose seven libraries hold 1000 containers
// each, against listing those seven folders. Start-up lists the libraries by name only, so
// the containers here are small stand-ins; everything else is the demo folder that
// velmora-tool writes (background, buttons, sounds, word lists, demo camera, PDF printer).
#include <dirent.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include "app/mainform.h"
#include "bench/benchfolder.h"

namespace {

constexpr int kContainersPerLibrary = 1000;
const char* const kLibraries[] = {"data1", "data2", "data3", "data4", "board1", "board2", "board3"};

struct StartUpFolder {
    QTemporaryDir dir;
    QString error;  // empty when the folder is ready

    StartUpFolder() : error(writeDemoFolder(dir.path())) {
        if (!error.isEmpty()) return;
        for (const char* library : kLibraries) {
            QDir folder(dir.filePath(QLatin1String(library)));
            folder.mkpath(QStringLiteral("."));
            int count = int(folder.entryList({QStringLiteral("*.dat")}, QDir::Files).size());
            for (int n = 0; count < kContainersPerLibrary; ++n) {
                QFile file(
                    folder.filePath(QStringLiteral("t%1.dat").arg(n, 4, 10, QLatin1Char('0'))));
                if (file.exists()) continue;
                if (!file.open(QIODevice::WriteOnly) || file.write("velmora", 7) != 7) {
                    error = QStringLiteral("cannot write ") + file.fileName();
                    return;
                }
                ++count;
            }
        }
    }
};

StartUpFolder& startUpFolder() {
    static StartUpFolder f;
    return f;
}

// Notes the form's first paint event.
class PaintWatch : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// The kiosk as its entry makes it (the real sound player and camera chosen by config.dat),
// shown on a kiosk-sized window and painted once. Null when start-up was refused or no
// frame was painted within ten seconds.
std::unique_ptr<TFrmMain> startKiosk(const QString& dir) {
    bool refused = false;
    KioskServices services;
    services.programDir = dir;
    services.requestEnd = [&refused](int) { refused = true; };
    auto form = std::make_unique<TFrmMain>(std::move(services));
    PaintWatch watch;
    form->installEventFilter(&watch);
    form->setGeometry(0, 0, 1024, 768);
    form->show();     // FormShow
    form->repaint();  // FormPaint, when the window can already be drawn on
    QElapsedTimer waited;
    waited.start();
    while (!watch.painted && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    form->removeEventFilter(&watch);
    if (refused || !watch.painted) return nullptr;
    return form;
}

void BM_StartUp(benchmark::State& state) {
    StartUpFolder& f = startUpFolder();
    if (!f.error.isEmpty()) {
        state.SkipWithError(qPrintable(f.error));
        return;
    }
    // The first start of the process also sets up fonts, the media backend and the
    // statistics file; it is reported on its own.
    QElapsedTimer cold;
    cold.start();
    std::unique_ptr<TFrmMain> first = startKiosk(f.dir.path());
    const double coldMs = cold.nsecsElapsed() / 1e6;
    if (!first) {
        state.SkipWithError("the kiosk did not start on the folder");
        return;
    }
    if (first->Data1List.size() != kContainersPerLibrary ||
        first->Board3List.size() != kContainersPerLibrary) {
        state.SkipWithError("the libraries were not listed whole");
        return;
    }
    first.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    for (auto _ : state) {
        std::unique_ptr<TFrmMain> form = startKiosk(f.dir.path());
        state.PauseTiming();
        if (!form) {
            state.SkipWithError("the kiosk did not start on the folder");
            break;
        }
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = coldMs;
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(20);

// The floor: the names of the seven folders' entries, read with readdir.
void BM_ListLibraries(benchmark::State& state) {
    StartUpFolder& f = startUpFolder();
    if (!f.error.isEmpty()) {
        state.SkipWithError(qPrintable(f.error));
        return;
    }
    std::vector<std::string> folders;
    for (const char* library : kLibraries)
        folders.push_back(QFile::encodeName(f.dir.filePath(QLatin1String(library))).toStdString());
    std::vector<std::string> names;
    for (auto _ : state) {
        names.clear();
        for (const std::string& folder : folders) {
            DIR* d = opendir(folder.c_str());
            if (!d) continue;
            while (const dirent* entry = readdir(d)) {
                const std::string name = entry->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0)
                    names.push_back(folder + '/' + name);
            }
            closedir(d);
        }
        benchmark::DoNotOptimize(names.data());
    }
    if (names.size() != std::size(kLibraries) * size_t(kContainersPerLibrary))
        state.SkipWithError("the folders do not hold 1000 containers each");
}
BENCHMARK(BM_ListLibraries)->Unit(benchmark::kMillisecond);

}  // namespace
