// velmora-tool check: the template libraries board1/ .. board3/ and data1/ .. data4/, every
// container read by the kiosk's bounded reader and decoded once.
#include "tools/check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "platform/errors.h"
#include "platform/jpeg.h"
#include "prediction/compose.h"
#include "prediction/container.h"
#include "prediction/libraries.h"
#include "tools/preview.h"

namespace check {

namespace {

// Reads and decodes the templates of seven folders and turns what is wrong into findings.
// checkLibraries scans the folders into one job list, and checkAll has several threads run
// checkContainer on the jobs. Each thread writes only the result slot of the job it drew, so no
// lock is needed. The findings are then appended on the calling thread in job order, which keeps
// the report the same whatever order the threads finish in. Boards that could be read also come
// back as layout and size for the checks that run later.
struct Library {
    const char* folder;
    bool board;
    int number;  // board1..3, data1..4
};
// The position in this table is shared: Job::library and libs.entries use the same index, so
// moving a row moves its entries too. The number is 1-based and is lowered by one where it indexes
// settings.boardId or settings.babyId.
constexpr std::array<Library, 7> kLibraries{{{"board1", true, 1},
                                             {"board2", true, 2},
                                             {"board3", true, 3},
                                             {"data1", false, 1},
                                             {"data2", false, 2},
                                             {"data3", false, 3},
                                             {"data4", false, 4}}};

struct Job {
    size_t library;  // index into kLibraries
    QString path;
};

// What one container yields. boardRead starts as false, so each early return of checkContainer
// hands back findings alone; layout and boardSize are filled only when it is true.
struct Checked {
    std::vector<Finding> findings;
    bool boardRead = false;  // a board whose layout and pictures were read
    BoardLayout layout;
    QSize boardSize;
};

// Decodes one picture as the kiosk does; a decoder warning (a cut-off picture that the
// decoder fills grey) is a problem too.
std::optional<QSize> decodeInto(std::vector<Finding>& out, const QString& file,
                                const QByteArray& jpeg, const QString& what,
                                const QString& consequence) {
    // An empty result tells the caller that decoding failed, with the finding already written. A
    // mere warning still returns the size, so a damaged board goes on to have its places checked.
    try {
        QString warning;
        const QImage picture = decodeJpeg(jpeg, &warning);
        if (!warning.isEmpty())
            out.push_back({file, QStringLiteral("the %1 picture is damaged: %2 (the kiosk shows it "
                                                "with a grey gap)")
                                     .arg(what, warning)});
        return picture.size();
    } catch (const KioskError& e) {
        out.push_back({file, QStringLiteral("the %1 picture does not decode: %2 (%3)")
                                 .arg(what, e.detail(), consequence)});
        return std::nullopt;
    }
}

QString placeText(const Placement& p) {
    return QStringLiteral("(%1, %2, %3 x %4)").arg(p.Left).arg(p.Top).arg(p.Width).arg(p.Height);
}

// The places a board of this library shows: board1 boards serve one-person runs only, so
// their second face is never drawn.
void checkPlaces(std::vector<Finding>& out, const QString& file, int boardLibrary,
                 const BoardLayout& layout, const QSize& board) {
    // Places are in the board's own pixels, fitted is the board's size within kResultBox, and s
    // leads from the one to the other. Overflows are reported in board pixels, but the wording is
    // chosen by the scaled place.
    const QSize fitted = fittedResultSize(board, kResultBox);
    const double s = scaleFactor(fitted.width(), board.width());
    const std::array<std::pair<const char*, const Placement*>, 4> places{
        {{"face1", &layout.Face1Place},
         {"face2", &layout.Face2Place},
         {"baby", &layout.BabyPlace},
         {"twin", &layout.TwinPlace}}};
    for (const auto& [name, place] : places) {
        // A place without area covers nothing, so it does not matter where it lies.
        if (place->Width == 0 || place->Height == 0) continue;
        if (boardLibrary == 1 && QLatin1String(name) == QLatin1String("face2")) continue;
        const QString what =
            QStringLiteral("the %1 place %2").arg(QLatin1String(name), placeText(*place));
        // Both are exclusive edges: on a board 1200 high, a place with Top 900 and Height 300 ends
        // at 1200 and fits, while Height 301 reaches below it by 1 pixel.
        const int right = place->Left + place->Width, bottom = place->Top + place->Height;
        if (bottom > board.height()) {
            // An overflow on the board may be gone after scaling. Only a place that still ends
            // below the fitted picture gets the text about the composing error.
            const Rect scaled = scalePlacement(*place, s);
            if (scaled.Bottom > fitted.height())
                out.push_back(
                    {file, QStringLiteral("%1 reaches below the %2 board by %3 pixels: "
                                          "composing with this board stops with the "
                                          "kiosk's error \"Scan line index out of range\"")
                               .arg(what, sizeText(board))
                               .arg(bottom - board.height())});
            else
                out.push_back({file, QStringLiteral("%1 reaches below the %2 board by %3 pixels")
                                         .arg(what, sizeText(board))
                                         .arg(bottom - board.height())});
        }
        // Tested apart from the bottom edge, so a place that leaves the board at both edges gives
        // two findings.
        if (right > board.width())
            out.push_back({file, QStringLiteral("%1 reaches past the right edge of the %2 board by "
                                                "%3 pixels (the kiosk cuts it off)")
                                     .arg(what, sizeText(board))
                                     .arg(right - board.width())});
    }
}

// Goes from file to read, split, decode and places, and returns at the first stage the next cannot
// do without, keeping the findings so far. A KioskError becomes a finding here because this runs
// on worker threads, where an escaping exception would end the process.
Checked checkContainer(const Job& job, const QString& dir) {
    const Library& library = kLibraries[job.library];
    Checked result;
    // Cuts the checked folder off the front, which relies on the path starting with dir, its
    // trailing slash included.
    const QString file = job.path.mid(dir.size());
    const QString refused =
        library.board ? QStringLiteral("\"模板文件出错！\"") : QStringLiteral("\"程序出错！\"");
    auto problem = [&](const QString& text) { result.findings.push_back({file, text}); };
    const QFileInfo info(job.path);
    // Tested before the read, so a folder gets its own wording instead of that of a failed read.
    if (!info.isFile()) {
        problem(
            QStringLiteral("a folder named like a template: when the kiosk picks it, it shows ") +
            refused);
        return result;
    }
    QByteArray bytes;
    try {
        bytes = readContainerFile(job.path);
    } catch (const KioskError& e) {
        problem(QStringLiteral("%1 (the kiosk shows %2)").arg(e.detail(), refused));
        return result;
    }
    const QString stops = QStringLiteral("the kiosk stops composing with this message");
    if (library.board) {
        const ContainerResult<BoardParts> parts = splitBoardContainer(bytes);
        if (!parts.ok()) {
            problem(QStringLiteral("%1 (the kiosk shows %2)").arg(parts.error, refused));
            return result;
        }
        // Both pictures are decoded before either result is tested, so one run reports the damage
        // in both.
        const std::optional<QSize> board = decodeInto(
            result.findings, file, parts.value->boardStream, QStringLiteral("board"), stops);
        const std::optional<QSize> mask =
            decodeInto(result.findings, file, parts.value->maskJpeg, QStringLiteral("mask"), stops);
        // The checks below compare sizes and need both. On this return boardRead stays false, so
        // the word lists are not measured on this board either.
        if (!board || !mask) return result;
        // The shapes are compared by cross-multiplying, which is exact, and in 64 bits so the
        // products cannot overflow. A 600 x 400 mask on a 1200 x 800 board gives 480000 on both
        // sides; a 600 x 401 mask gives 480000 against 481200.
        if (*mask != *board) {
            // The kiosk stretches the mask to the board: a mask of the board's shape still
            // lines up, one of another shape does not.
            const bool sameShape = int64_t(mask->width()) * board->height() ==
                                   int64_t(board->width()) * mask->height();
            const QString text = QStringLiteral("the mask is %1, the board %2")
                                     .arg(sizeText(*mask), sizeText(*board));
            // The trailing true makes the finding a note, which does not count as a problem for
            // the exit code.
            if (sameShape)
                result.findings.push_back({file,
                                           text + QStringLiteral(" (the kiosk stretches the mask "
                                                                 "to the board)"),
                                           true});
            else
                problem(text +
                        QStringLiteral(": stretched to the board, its soft edges miss the places"));
        }
        checkPlaces(result.findings, file, library.number, parts.value->layout, *board);
        // Places over the edge do not hold a board back: its layout and size are known, which is
        // what the word check needs.
        result.boardRead = true;
        result.layout = parts.value->layout;
        result.boardSize = *board;
    } else {
        const ContainerResult<BabyParts> parts = splitBabyContainer(bytes);
        if (!parts.ok()) {
            problem(QStringLiteral("%1 (the kiosk shows %2)").arg(parts.error, refused));
            return result;
        }
        decodeInto(result.findings, file, parts.value->babyJpeg, QStringLiteral("baby"), stops);
    }
    return result;
}

// Every container decoded once, spread over the machine's cores.
std::vector<Checked> checkAll(const std::vector<Job>& jobs, const QString& dir) {
    // Sized before the threads start and not resized while they run, so every slot stays where it
    // is.
    std::vector<Checked> results(jobs.size());
    std::atomic<size_t> next{0};
    // next++ is atomic and hands out each index once. Drawing one job at a time, instead of giving
    // each thread a fixed share, keeps the threads busy when some containers take longer than
    // others.
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++)
            results[i] = checkContainer(jobs[i], dir);
    };
    // hardware_concurrency may return 0 when the number is not known; the outer max turns that
    // into one thread.
    const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works too. With 3 jobs and 8 cores, t takes 1 and
    // 2, so three threads share the work; with one job or none, no thread is started.
    for (unsigned t = 1; t < threads && t < jobs.size(); ++t) pool.emplace_back(work);
    work();
    // The threads use results, next and jobs by reference, so they must have ended before this
    // function returns.
    for (std::thread& t : pool) t.join();
    return results;
}

}  // namespace

// Expects dir with its trailing slash. All folders are scanned before the first container is
// decoded, so findings on empty libraries and on the configured positions come ahead of those on
// the containers.
Libraries checkLibraries(Report& report, const QString& dir, const KioskSettings& settings) {
    Libraries libs;
    std::vector<Job> jobs;
    for (size_t k = 0; k < kLibraries.size(); ++k) {
        const QString folder = QLatin1String(kLibraries[k].folder);
        libs.entries[k] = scanLibrary(dir + folder + QLatin1Char('/'));
        if (libs.entries[k].isEmpty()) {
            report.problem(folder + QLatin1Char('/'),
                           QStringLiteral("empty library: composing from it shows %1")
                               .arg(kLibraries[k].board ? QStringLiteral("\"模板文件出错！\"")
                                                        : QStringLiteral("\"程序出错！\"")));
            continue;
        }
        for (const QString& path : libs.entries[k]) jobs.push_back({k, path});
        const int count = int(libs.entries[k].size());
        const int index = kLibraries[k].board ? settings.boardId[size_t(kLibraries[k].number - 1)]
                                              : settings.babyId[size_t(kLibraries[k].number - 1)];
        // The configured position counts from 0: with 12 templates, 11 is the last one and 12 is
        // past the end.
        if (index >= count)
            report.note(
                QStringLiteral("config.dat"),
                QStringLiteral("%1%2=%3 is past the end of the %4 templates in %5/: the "
                               "kiosk starts again at the first")
                    .arg(kLibraries[k].board ? QStringLiteral("BoardId") : QStringLiteral("BabyId"))
                    .arg(kLibraries[k].number)
                    .arg(index)
                    .arg(count)
                    .arg(folder));
    }
    libs.containers = int(jobs.size());
    const std::vector<Checked> results = checkAll(jobs, dir);
    for (size_t i = 0; i < jobs.size(); ++i) {
        report.append(results[i].findings);
        if (results[i].boardRead)
            libs.boards.push_back({kLibraries[jobs[i].library].number, jobs[i].path.mid(dir.size()),
                                   results[i].layout, results[i].boardSize});
    }
    return libs;
}

}  // namespace check
