// A day at the kiosk in one process, customer after customer through the keys, and the
// memory it keeps: keypad + and the input dialog confirmed, the live video of the virtual
// camera (a USB webcam's 1920 x 1080 JPEG frames), Enter for the snapshot, a drag of the crop
// frame, Enter for the face (twice for a couple), Enter for the result, F2 with the margin
// dialog confirmed (the page written, counted, archived and journalled), and the idle timer's
// return to the start screen.
//
// The figures are the growth per customer after a warm-up (the first customers load fonts,
// the PDF engine and the templates' caches), in kB, from a reading after every customer:
//   rss_kb        resident memory as the system sees it (VmRSS), what a day's figures show;
//   anonymous_kb  of which anonymous memory (RssAnon), file_kb mapped files (RssFile);
//   in_use_kb     bytes malloc has handed out and not got back (mallinfo2), our objects and
//                 every library's: growth there is a leak or a cache;
//   heap_kb       malloc's heaps, in use and free: growth there with in_use_kb flat is freed
//                 memory the allocator keeps;
//   kept_kb       the picture store's released buffers (platform/picturememory.h).
// The time is per customer.
//
// The environment sets the day: VELMORA_SOAK_CUSTOMERS (120 when unset); VELMORA_SOAK_PRINTER
// a CUPS queue instead of the PDF printer (with CUPS_SERVER naming its scheduler);
// VELMORA_SOAK_ACCOUNTS the accounts server's connection string; QT_SCALE_FACTOR=1.40625 the
// scene scaled as on a 1920 x 1080 screen, where the sharp pictures add their own large
// buffers (QT_QPA_PLATFORM=xcb with DISPLAY for a real X server); VELMORA_SOAK_READINGS a file
// for the readings themselves, one line a customer.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include "app/mainform.h"
#include "bench/benchfolder.h"
#include "platform/errors.h"
#include "platform/picturememory.h"
#include "platform/profilefile.h"
#include "platform/settings.h"
#include "printing/stats.h"

namespace {

constexpr int kWarmUp = 20;

int soakCustomers() {
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("VELMORA_SOAK_CUSTOMERS", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : 120;
}

// A field of /proc/self/status in kB (VmRSS, RssAnon, RssFile).
double statusKb(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble();
    return -1;
}

// One reading after a customer, in kB. Nothing is trimmed: giving memory back to the system
// would change what the following customers find.
struct Memory {
    double rssKb = 0;        // VmRSS
    double anonymousKb = 0;  // RssAnon: malloc's heaps, the picture store, stacks
    double fileKb = 0;       // RssFile: mapped libraries, fonts and files
    double inUseKb = 0;      // handed out by malloc and not given back (mallinfo2)
    double heapKb = 0;       // malloc's heaps, in use or free (mallinfo2's arena)
    double keptKb = 0;       // released large pictures the picture store keeps for reuse
};
// One of the figures above (clang-format 14 and 19 space a spelled-out member pointer apart).
using MemoryField = decltype(&Memory::rssKb);

Memory readMemory() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Memory m;
    m.rssKb = statusKb("VmRSS");
    m.anonymousKb = statusKb("RssAnon");
    m.fileKb = statusKb("RssFile");
    const struct mallinfo2 info = mallinfo2();
    m.inUseKb = double(info.uordblks + info.hblkhd) / 1024.0;
    m.heapKb = double(info.arena) / 1024.0;
    m.keptKb = double(pictureMemoryFigures().keptBytes) / 1024.0;
    return m;
}

// The growth a customer of the least-squares line through the readings, one a customer: two
// readings alone swing by megabytes with what a heap happens to hold at that moment.
double slope(const std::vector<Memory>& readings, MemoryField field) {
    const double n = double(readings.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < readings.size(); ++i) {
        const double x = double(i), y = readings[i].*field;
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    return d > 0 ? (n * sxy - sx * sy) / d : 0;
}

void runEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(widget, &up);
}

// The wishes of one customer; the customers walk through them so that every library, board
// kind and paper is used.
struct Wishes {
    bool twoPeople, twins, boy, infant;
    uint8_t paper;
};
constexpr Wishes kCustomers[] = {
    {false, false, true, true, 1},   {true, false, false, true, 2}, {true, true, true, false, 3},
    {false, false, false, false, 1}, {true, false, true, false, 2}, {true, true, false, true, 1},
};

class Day {
  public:
    QTemporaryDir dir;
    QString error;
    std::unique_ptr<TFrmMain> form;
    int boxes = 0;

    Day() : error(writeDemoFolder(dir.path())) {
        if (!error.isEmpty()) return;
        error = plugCamera();
        if (!error.isEmpty()) return;
        bool refused = false;
        KioskServices services;
        services.programDir = dir.path();
        services.requestEnd = [&refused](int) { refused = true; };
        services.errorBox = [this](const QString& text) {
            // A box without a sound server is no reason to stop the day; a box about a
            // customer's work is.
            if (!text.contains(QLatin1String("wav"))) {
                ++boxes;
                if (error.isEmpty()) error = text;
            }
        };
        form = std::make_unique<TFrmMain>(std::move(services));
        form->setGeometry(0, 0, 1024, 768);
        form->show();
        runEventsFor(200);
        if (refused) error = QStringLiteral("the kiosk refused to start on the demo folder");
        // Every dialog of a customer is confirmed as soon as it shows, as Enter does.
        confirm_.setInterval(1);
        QObject::connect(&confirm_, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->accept();
        });
        confirm_.start();
    }

    static QString printQueue() { return qEnvironmentVariable("VELMORA_SOAK_PRINTER"); }

    QString prints() const { return dir.filePath(QStringLiteral("prints")); }

    // One customer, from keypad + to the print and back to the start screen. False when a
    // step did not do its work.
    bool customer(int n) {
        const Wishes& wishes = kCustomers[n % std::size(kCustomers)];
        TFrmMain& f = *form;
        // The input dialog opens with these and is confirmed as it is.
        f.TestTwoed = wishes.twoPeople;
        f.Testtwins = wishes.twins;
        f.TestSex = wishes.boy;
        f.Babyed = wishes.infant;
        f.Sexed1 = n % 2 == 0;
        PaperType = wishes.paper;
        press(&f, Qt::Key_Plus, Qt::KeypadModifier);
        if (f.ScreenState != ScreenLiveVideo) return false;
        for (int face = 0; face < (wishes.twoPeople ? 2 : 1); ++face) {
            if (face == 1) {
                press(&f, Qt::Key_Return);  // the second face is due
                if (f.ScreenState != ScreenLiveVideo) return false;
            }
            runEventsFor(60);  // a few frames of the live video
            press(&f, Qt::Key_Return);
            // The snapshot is the camera's frame, not the blank picture of no camera.
            if (f.ScreenState != ScreenFraming || f.CaptureBitmap.width() != 1920) return false;
            // The crop frame dragged by its middle, a pixel a step.
            const QPoint middle((f.CropRect.Left + f.CropRect.Right) / 2,
                                (f.CropRect.Top + f.CropRect.Bottom) / 2);
            f.FramingMouseDown(middle.x(), middle.y());
            for (int step = 1; step <= 10; ++step)
                f.FramingMouseMove(middle.x() + step, middle.y() + (n % 3));
            f.FramingMouseUp();
            QCoreApplication::processEvents();
            press(&f, Qt::Key_Return);
            if (f.ScreenState != ScreenFace) return false;
        }
        press(&f, Qt::Key_Return);
        if (f.ScreenState != ScreenResult) return false;
        const uint32_t before = stats::Total(f.StatsImage, wishes.paper);
        press(&f, Qt::Key_F2);
        if (stats::Total(f.StatsImage, wishes.paper) != before + 1) return false;
        // Each print is a new PDF; they are removed so a long day does not fill the disk.
        QDir folder(prints());
        const QStringList pages = folder.entryList({QStringLiteral("*.pdf")}, QDir::Files);
        for (const QString& name : pages) folder.remove(name);
        QCoreApplication::processEvents();
        // Nobody came for a while; the invitation then plays where a sound server runs.
        try {
            f.Timer2Timer();
        } catch (const KioskError& soundless) {
            if (!QString::fromUtf8(soundless.what()).contains(QLatin1String("wav"))) throw;
        }
        QCoreApplication::processEvents();
        return (!printQueue().isEmpty() || pages.size() == 1) && f.ScreenState == ScreenStart;
    }

  private:
    QTimer confirm_;

    // The virtual camera (bench/main.cpp names its control file) as a USB webcam sending
    // 1920 x 1080 JPEG frames 30 times a second, chosen in config.dat as an attendant would.
    QString plugCamera() {
        QSaveFile control(qEnvironmentVariable("VELMORA_VIRTUAL_CAMERAS"));
        if (!control.open(QIODevice::WriteOnly) || control.write("Soak | colors | uvc\n") < 0 ||
            !control.commit())
            return QStringLiteral("cannot plug in the virtual camera");
        try {
            ProfileFile config = ProfileFile::load(settingsFilePath(dir.path()));
            KioskSettings settings = KioskSettings::read(config);
            settings.cameraSource = QStringLiteral("Soak");
            settings.cameraFormat = QStringLiteral("1920x1080@30");
            settings.writeCamera(config);
            // A day with a print queue (its own scheduler's socket in CUPS_SERVER) and the
            // owner's accounts server, where the environment names them.
            if (!printQueue().isEmpty())
                config.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), printQueue());
            const QString server = qEnvironmentVariable("VELMORA_SOAK_ACCOUNTS");
            if (!server.isEmpty())
                config.writeString(QStringLiteral("Accounts"), QStringLiteral("Server"), server);
            config.save();
        } catch (const KioskError& e) {
            return QString::fromUtf8(e.what());
        }
        runEventsFor(300);  // the camera's provider reads its control file ten times a second
        return QString();
    }
};

void BM_SoakCustomers(benchmark::State& state) {
    Day day;
    if (!day.error.isEmpty()) {
        state.SkipWithError(qPrintable(day.error));
        return;
    }
    const int customers = soakCustomers();
    int served = 0;
    for (auto _ : state) {
        for (int n = 0; n < kWarmUp; ++n)
            if (!day.customer(served++)) {
                state.SkipWithError("a warm-up customer was not served");
                return;
            }
        std::vector<Memory> readings{readMemory()};
        QElapsedTimer clock;
        clock.start();
        for (int n = 0; n < customers; ++n) {
            if (!day.customer(served++)) {
                state.SkipWithError(qPrintable(
                    QStringLiteral("customer %1 was not served %2").arg(served).arg(day.error)));
                return;
            }
            readings.push_back(readMemory());
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9 / customers);
        const Memory& after = readings.back();
        // The readings themselves, one line a customer, where VELMORA_SOAK_READINGS names a file.
        QFile table(qEnvironmentVariable("VELMORA_SOAK_READINGS"));
        if (!table.fileName().isEmpty() && table.open(QIODevice::WriteOnly)) {
            table.write("customer rss_kb anonymous_kb file_kb in_use_kb heap_kb kept_kb\n");
            for (size_t i = 0; i < readings.size(); ++i)
                table.write(QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                                .arg(i)
                                .arg(readings[i].rssKb)
                                .arg(readings[i].anonymousKb)
                                .arg(readings[i].fileKb)
                                .arg(readings[i].inUseKb, 0, 'f', 0)
                                .arg(readings[i].heapKb, 0, 'f', 0)
                                .arg(readings[i].keptKb, 0, 'f', 0)
                                .toLatin1());
        }
        state.counters["customers"] = customers;
        state.counters["rss_kb"] = slope(readings, &Memory::rssKb);
        state.counters["anonymous_kb"] = slope(readings, &Memory::anonymousKb);
        state.counters["file_kb"] = slope(readings, &Memory::fileKb);
        state.counters["in_use_kb"] = slope(readings, &Memory::inUseKb);
        state.counters["heap_kb"] = slope(readings, &Memory::heapKb);
        state.counters["kept_kb"] = slope(readings, &Memory::keptKb);
        state.counters["rss_growth_mb"] = (after.rssKb - readings.front().rssKb) / 1024.0;
        state.counters["rss_mb"] = after.rssKb / 1024.0;
    }
    if (day.boxes > 0) state.SkipWithError(qPrintable(day.error));
}
BENCHMARK(BM_SoakCustomers)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
