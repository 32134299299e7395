// velmora-tool check DIR: everything the kiosk reads in its folder, read the way the kiosk
// reads it, with one line per problem. An owner who adds templates or moves a kiosk finds a
// bad file here instead of in front of a customer. Nothing in DIR is ever written.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "accounts/journal.h"
#include "accounts/server.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/gbk.h"
#include "platform/jpeg.h"
#include "platform/profilefile.h"
#include "platform/waveclip.h"
#include "prediction/compose.h"
#include "prediction/container.h"
#include "prediction/libraries.h"
#include "printing/archive.h"
#include "printing/printlayout.h"
#include "printing/stats.h"
#include "tools/command.h"
#include "tools/preview.h"

namespace {

struct Finding {
    QString file;  // relative to the checked folder
    QString text;
    bool note = false;
};

class Report {
  public:
    void problem(const QString& file, const QString& text) { list_.push_back({file, text, false}); }
    void note(const QString& file, const QString& text) { list_.push_back({file, text, true}); }
    void append(const std::vector<Finding>& more) {
        list_.insert(list_.end(), more.begin(), more.end());
    }
    const std::vector<Finding>& findings() const { return list_; }

  private:
    std::vector<Finding> list_;
};

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString sizeText(const QSize& size) {
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// A picture the kiosk loads with its own bitmap reader; what that reader refuses, the kiosk
// refuses. A file is missing only when nothing at all stands at its name, as for the kiosk.
std::optional<QImage> checkBitmap(Report& report, const QString& dir, const QString& name,
                                  const QString& ifMissing, const QString& ifBroken) {
    const QString path = dir + name;
    if (!QFileInfo::exists(path)) {
        report.problem(name, QStringLiteral("missing") + ifMissing);
        return std::nullopt;
    }
    try {
        return readBitmapFile(path);
    } catch (const KioskError& e) {
        report.problem(name, QStringLiteral("not a readable bitmap") + ifBroken +
                                 QStringLiteral(": ") + e.text());
        return std::nullopt;
    }
}

void checkScreenPictures(Report& report, const QString& dir) {
    const std::optional<QImage> background =
        checkBitmap(report, dir, QStringLiteral("main.bmp"),
                    QStringLiteral(" (the screen shows no background)"),
                    QStringLiteral(" (the kiosk stops at start with its error box)"));
    if (background && background->size() != QSize(1024, 768))
        report.problem(QStringLiteral("main.bmp"),
                       QStringLiteral("%1, the screen background is 1024 x 768")
                           .arg(sizeText(background->size())));

    const QString refused = QStringLiteral(" (the kiosk shows \"按钮图片出错！\" and ends)");
    for (int i = 0; i < 10; ++i)
        for (int k = 1; k <= 3; ++k) {
            const QString name = QStringLiteral("button/%1-%2.bmp")
                                     .arg(QChar(QLatin1Char('a').unicode() + i))
                                     .arg(k);
            const std::optional<QImage> picture = checkBitmap(report, dir, name, refused, refused);
            if (picture && picture->size() != QSize(135, 47))
                report.problem(name, QStringLiteral("%1, a button picture is 135 x 47")
                                         .arg(sizeText(picture->size())));
        }
}

void checkSounds(Report& report, const QString& dir) {
    const std::array<std::pair<const char*, const char*>, 3> sounds{{
        {"speak.wav", " (no invitation is played)"},
        {"button.wav", " (the desktop's bell sounds when the mouse reaches a button)"},
        {"click.wav", " (the desktop's bell sounds when a button is pressed)"},
    }};
    for (const auto& [name, missing] : sounds) {
        const QString file = QLatin1String(name);
        QFile clip(dir + file);
        if (!QFileInfo(clip).isFile()) {
            report.problem(file, QStringLiteral("missing") + QLatin1String(missing));
            continue;
        }
        if (!clip.open(QIODevice::ReadOnly)) {
            report.problem(file, QStringLiteral("cannot be read: ") + clip.errorString());
            continue;
        }
        // The kiosk's own judgement before a clip reaches the player.
        if (const QString wrong = waveClipProblem(clip); !wrong.isEmpty())
            report.problem(file, wrong);
    }
}

// --- config.dat ---------------------------------------------------------------------------

struct Library {
    const char* folder;
    bool board;
    int number;  // board1..3, data1..4
};
constexpr std::array<Library, 7> kLibraries{{{"board1", true, 1},
                                             {"board2", true, 2},
                                             {"board3", true, 3},
                                             {"data1", false, 1},
                                             {"data2", false, 2},
                                             {"data3", false, 3},
                                             {"data4", false, 4}}};

const std::map<QString, QStringList>& knownKeys() {
    static const std::map<QString, QStringList> keys{
        {QStringLiteral("boardid"),
         {QStringLiteral("BoardId1"), QStringLiteral("BoardId2"), QStringLiteral("BoardId3"),
          QStringLiteral("BoardId4")}},
        {QStringLiteral("babyid"),
         {QStringLiteral("BabyId1"), QStringLiteral("BabyId2"), QStringLiteral("BabyId3"),
          QStringLiteral("BabyId4")}},
        {QStringLiteral("print"),
         {QStringLiteral("PrintLeftMargin"), QStringLiteral("PrintTopMargin"),
          QStringLiteral("PrintRightMargin"), QStringLiteral("PrintBottomMargin"),
          QStringLiteral("PaperType"), QStringLiteral("PostPrintId"),
          QStringLiteral("FullResolution")}},
        {QStringLiteral("camera"), {QStringLiteral("Source"), QStringLiteral("Format")}},
        {QStringLiteral("printer"),
         {QStringLiteral("Name"), QStringLiteral("Resolution"), QStringLiteral("A6"),
          QStringLiteral("A5"), QStringLiteral("A4")}},
        {QStringLiteral("accounts"), {QStringLiteral("Server"), QStringLiteral("Kiosk")}},
    };
    return keys;
}

// Section and key names as they stand in the file; the values are read through the kiosk's
// own profile reader, never here.
std::vector<std::pair<QString, QString>> profileNames(const QByteArray& bytes) {
    std::vector<std::pair<QString, QString>> names;
    QString section;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[') && line.contains(']')) {
            section = QString::fromLatin1(line.mid(1, line.indexOf(']') - 1)).trimmed();
            names.emplace_back(section, QString());
        } else if (!section.isEmpty() && !line.startsWith(';') && line.contains('=')) {
            names.emplace_back(section,
                               QString::fromLatin1(line.left(line.indexOf('=')).trimmed()));
        }
    }
    return names;
}

struct Settings {
    std::array<uint16_t, 4> boardId{};
    std::array<int32_t, 4> babyId{};
    uint8_t postPrintId = 0;
};

Settings checkConfig(Report& report, const QString& dir) {
    Settings settings;
    const QString name = QStringLiteral("config.dat");
    const QString path = dir + name;
    if (!QFileInfo(path).isFile()) {
        report.note(name, QStringLiteral("missing: every setting takes its default"));
        return settings;
    }
    QFile raw(path);
    if (!raw.open(QIODevice::ReadOnly)) {
        report.problem(name, QStringLiteral("cannot be read: ") + raw.errorString());
        return settings;
    }
    const ProfileFile ini = ProfileFile::load(path);

    for (const auto& [section, key] : profileNames(raw.readAll())) {
        const auto known = knownKeys().find(section.toLower());
        if (known == knownKeys().end()) {
            if (key.isEmpty())
                report.note(name,
                            QStringLiteral("unknown section [%1] (the kiosk does not read it)")
                                .arg(section));
        } else if (!key.isEmpty() && !known->second.contains(key, Qt::CaseInsensitive)) {
            report.note(name, QStringLiteral("unknown key %1 in [%2] (the kiosk does not read it)")
                                  .arg(key, section));
        }
    }

    // The kiosk takes the default for a value that is not a whole number; two different
    // defaults tell that case from a value that happens to equal the default.
    auto integer = [&](const QString& section, const QString& key,
                       const QString& defMeaning) -> std::optional<int32_t> {
        if (!ini.readRaw(section, key)) return std::nullopt;
        const int32_t a = ini.readInteger(section, key, 0), b = ini.readInteger(section, key, 1);
        if (a != b) {
            report.problem(
                name, QStringLiteral("[%1] %2=%3 is not a whole number: the kiosk uses %4")
                          .arg(section, key, quoted(ini.readString(section, key, {})), defMeaning));
            return std::nullopt;
        }
        return a;
    };

    const QString boards = QStringLiteral("BoardId"), babies = QStringLiteral("BabyId");
    for (int n = 1; n <= 4; ++n) {
        const QString key = boards + QString::number(n);
        if (const auto v = integer(boards, key, QStringLiteral("0"))) {
            settings.boardId[size_t(n - 1)] = uint16_t(*v);
            if (*v < 0 || *v > 65535)
                report.problem(name,
                               QStringLiteral("[BoardId] %1=%2 is outside 0..65535: read as %3")
                                   .arg(key)
                                   .arg(*v)
                                   .arg(uint16_t(*v)));
        }
    }
    for (int n = 1; n <= 4; ++n) {
        const QString key = babies + QString::number(n);
        if (const auto v = integer(babies, key, QStringLiteral("0"))) {
            settings.babyId[size_t(n - 1)] = *v;
            if (*v < 0)
                report.problem(name, QStringLiteral("[BabyId] %1=%2 is negative: the kiosk starts "
                                                    "data%3 again at its first picture")
                                         .arg(key)
                                         .arg(*v)
                                         .arg(n));
        }
    }

    const QString print = QStringLiteral("Print");
    PrintMargins margins;
    const std::array<std::pair<const char*, int32_t*>, 4> marginKeys{
        {{"PrintLeftMargin", &margins.left},
         {"PrintTopMargin", &margins.top},
         {"PrintRightMargin", &margins.right},
         {"PrintBottomMargin", &margins.bottom}}};
    bool marginsRead = true;
    for (const auto& [key, field] : marginKeys) {
        if (const auto v = integer(print, QLatin1String(key), QStringLiteral("10"))) {
            *field = *v;
            if (*v < 0) {
                report.problem(
                    name,
                    QStringLiteral("[Print] %1=%2 mm is negative").arg(QLatin1String(key)).arg(*v));
                marginsRead = false;
            }
        }
    }
    uint8_t paper = 1;
    if (const auto v = integer(print, QStringLiteral("PaperType"), QStringLiteral("1 (A6)"))) {
        paper = uint8_t(*v);
        if (paper < 1 || paper > 3)
            report.problem(name, QStringLiteral("[Print] PaperType=%1 is read as %2, not 1 (A6), "
                                                "2 (A5) or 3 (A4): the kiosk prints on A4")
                                     .arg(*v)
                                     .arg(paper));
    }
    if (marginsRead) {
        // The print job lays the screen result out with these margins; where nothing fits,
        // every print would be refused.
        try {
            computePrintLayout(paperFor(paper), margins, 300, kResultBox);
        } catch (const KioskError& e) {
            report.problem(name, QStringLiteral("the print margins %1/%2/%3/%4 mm leave no room on "
                                                "the paper: %5")
                                     .arg(margins.left)
                                     .arg(margins.top)
                                     .arg(margins.right)
                                     .arg(margins.bottom)
                                     .arg(e.text()));
        }
    }
    if (const auto v =
            integer(print, QStringLiteral("PostPrintId"), QStringLiteral("0 (archive slot 0)"))) {
        settings.postPrintId = uint8_t(*v);
        if (settings.postPrintId > 9)
            report.problem(name, QStringLiteral("[Print] PostPrintId=%1 is read as %2, outside the "
                                                "archive slots 0..9")
                                     .arg(*v)
                                     .arg(settings.postPrintId));
    }

    const QString printer = QStringLiteral("Printer");
    if (const auto v = integer(printer, QStringLiteral("Resolution"), QStringLiteral("300")))
        if (*v <= 0)
            report.problem(name, QStringLiteral("[Printer] Resolution=%1 is not a positive number: "
                                                "PDF prints are made at 300 dpi")
                                     .arg(*v));
    const QString format = ini.readString(QStringLiteral("Camera"), QStringLiteral("Format"), {});
    static const QRegularExpression formatForm(QStringLiteral(R"(^\d+x\d+@\d+(\.\d+)?$)"));
    if (!format.isEmpty() && !formatForm.match(format).hasMatch())
        report.note(name, QStringLiteral("[Camera] Format=%1 is not WIDTHxHEIGHT@FPS: the camera "
                                         "keeps its own format")
                              .arg(quoted(format)));
    return settings;
}

void checkStats(Report& report, const QString& dir) {
    const QString name = QStringLiteral("out.dat");
    const stats::LoadResult loaded = stats::readStatsFile(dir + name);
    switch (loaded.status) {
        case stats::LoadResult::Missing:
            report.note(name, QStringLiteral("missing: the kiosk starts with a new, empty one"));
            return;
        case stats::LoadResult::WrongSize:
            report.problem(name, QStringLiteral("%1 bytes, a statistics file has %2: the kiosk "
                                                "refuses to start (\"程序已被损坏,不能启动！\")")
                                     .arg(loaded.fileSize)
                                     .arg(stats::FileSize));
            return;
        case stats::LoadResult::Unreadable:
            report.problem(name, QStringLiteral("cannot be read: the kiosk refuses to start"));
            return;
        case stats::LoadResult::Loaded: break;
    }
    const int oldest = stats::OldestYear(loaded.image);
    if (oldest >= stats::RecordCount)
        report.problem(name, QStringLiteral("damaged: the ring of years starts at record %1 of 50 "
                                            "(read as %2)")
                                 .arg(oldest)
                                 .arg(stats::ringStart(loaded.image)));
}

// --- The print journal -------------------------------------------------------------------

// prints.db against out.dat, and where its rows stand with the accounts server. The journal
// is read from a copy, as SQLite would otherwise make its shared-memory file in DIR.
void checkJournal(Report& report, const QString& dir) {
    const QString name = accounts::kJournalFileName;
    const ProfileFile config = ProfileFile::load(dir + QStringLiteral("config.dat"));
    const accounts::AccountsSettings settings = accounts::readAccountsSettings(config);
    if (!settings.refused.isEmpty()) report.problem(QStringLiteral("config.dat"), settings.refused);

    for (const QString& aside :
         QDir(dir).entryList({QStringLiteral("prints-damaged-*.db")}, QDir::Files, QDir::Name))
        report.note(aside, QStringLiteral("a damaged journal the kiosk set aside (its rows are "
                                          "not in prints.db and were not all sent)"));
    const stats::LoadResult loaded = stats::readStatsFile(dir + QStringLiteral("out.dat"));
    const bool counted = loaded.status == stats::LoadResult::Loaded &&
                         stats::Total(loaded.image, 1) + uint64_t(stats::Total(loaded.image, 2)) +
                                 stats::Total(loaded.image, 3) >
                             0;
    if (!QFileInfo::exists(dir + name)) {
        // Before a kiosk's first start there is none, and nothing is missing from it.
        if (counted)
            report.note(name, QStringLiteral("missing, though out.dat counts prints: the kiosk "
                                             "starts a new one"));
        return;
    }
    QTemporaryDir copy;
    const QString copied = copy.filePath(name);
    bool copiedAll = copy.isValid() && QFile::copy(dir + name, copied);
    if (copiedAll && QFileInfo::exists(dir + name + QStringLiteral("-wal")))
        copiedAll =
            QFile::copy(dir + name + QStringLiteral("-wal"), copied + QStringLiteral("-wal"));
    if (!copiedAll) {
        report.problem(name, QStringLiteral("cannot be read"));
        return;
    }
    const QString integrity = accounts::Journal::integrity(copied);
    if (integrity != QLatin1String("ok")) {
        report.problem(name, QStringLiteral("damaged (%1): the kiosk sets it aside as "
                                            "prints-damaged-*.db and starts a new journal")
                                 .arg(integrity));
        return;
    }
    accounts::Journal journal;
    std::optional<accounts::JournalSummary> sum;
    if (journal.openExisting(copied, false)) sum = journal.summary();
    if (!sum) {
        report.problem(name, QStringLiteral("cannot be read: %1").arg(journal.error()));
        return;
    }
    if (loaded.status == stats::LoadResult::Loaded) {
        const char* const papers[3] = {"A6", "A5", "A4"};
        for (int p = 1; p <= 3; ++p) {
            const uint64_t journaled = sum->baseline[size_t(p - 1)] + sum->printed[size_t(p - 1)];
            const uint64_t outDat = stats::Total(loaded.image, p);
            if (journaled != outDat)
                report.problem(name, QStringLiteral("%1 %2 prints (%3 before the journal began, %4 "
                                                    "in it), but out.dat counts %5")
                                         .arg(journaled)
                                         .arg(QLatin1String(papers[p - 1]))
                                         .arg(sum->baseline[size_t(p - 1)])
                                         .arg(sum->printed[size_t(p - 1)])
                                         .arg(outDat));
        }
    }
    if (!settings.sending()) return;
    if (sum->unsent > 0)
        report.note(name, QStringLiteral("%1 prints not yet on the accounts server, the oldest "
                                         "from %2")
                              .arg(sum->unsent)
                              .arg(sum->oldestUnsent ? sum->oldestUnsent->toString(Qt::ISODate)
                                                     : QString()));
    if (sum->outcomesUnsent > 0)
        report.note(name, QStringLiteral("%1 job outcomes not yet on the accounts server")
                              .arg(sum->outcomesUnsent));
}

// --- Template libraries -------------------------------------------------------------------

struct Job {
    size_t library;  // index into kLibraries
    QString path;
};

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
                                 .arg(what, e.text(), consequence)});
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
    const QSize fitted = fittedResultSize(board, kResultBox);
    const double s = scaleFactor(fitted.width(), board.width());
    const std::array<std::pair<const char*, const Placement*>, 4> places{
        {{"face1", &layout.Face1Place},
         {"face2", &layout.Face2Place},
         {"baby", &layout.BabyPlace},
         {"twin", &layout.TwinPlace}}};
    for (const auto& [name, place] : places) {
        if (place->Width == 0 || place->Height == 0) continue;
        if (boardLibrary == 1 && QLatin1String(name) == QLatin1String("face2")) continue;
        const QString what =
            QStringLiteral("the %1 place %2").arg(QLatin1String(name), placeText(*place));
        const int right = place->Left + place->Width, bottom = place->Top + place->Height;
        if (bottom > board.height()) {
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
        if (right > board.width())
            out.push_back({file, QStringLiteral("%1 reaches past the right edge of the %2 board by "
                                                "%3 pixels (the kiosk cuts it off)")
                                     .arg(what, sizeText(board))
                                     .arg(right - board.width())});
    }
}

Checked checkContainer(const Job& job, const QString& dir) {
    const Library& library = kLibraries[job.library];
    Checked result;
    const QString file = job.path.mid(dir.size());
    const QString refused =
        library.board ? QStringLiteral("\"模板文件出错！\"") : QStringLiteral("\"程序出错！\"");
    auto problem = [&](const QString& text) { result.findings.push_back({file, text}); };
    const QFileInfo info(job.path);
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
        problem(QStringLiteral("%1 (the kiosk shows %2)").arg(e.text(), refused));
        return result;
    }
    const QString stops = QStringLiteral("the kiosk stops composing with this message");
    if (library.board) {
        const ContainerResult<BoardParts> parts = splitBoardContainer(bytes);
        if (!parts.ok()) {
            problem(QStringLiteral("%1 (the kiosk shows %2)").arg(parts.error, refused));
            return result;
        }
        const std::optional<QSize> board = decodeInto(
            result.findings, file, parts.value->boardStream, QStringLiteral("board"), stops);
        const std::optional<QSize> mask =
            decodeInto(result.findings, file, parts.value->maskJpeg, QStringLiteral("mask"), stops);
        if (!board || !mask) return result;
        if (*mask != *board) {
            // The kiosk stretches the mask to the board: a mask of the board's shape still
            // lines up, one of another shape does not.
            const bool sameShape = int64_t(mask->width()) * board->height() ==
                                   int64_t(board->width()) * mask->height();
            const QString text = QStringLiteral("the mask is %1, the board %2")
                                     .arg(sizeText(*mask), sizeText(*board));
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
    std::vector<Checked> results(jobs.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++)
            results[i] = checkContainer(jobs[i], dir);
    };
    const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads && t < jobs.size(); ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return results;
}

struct BoardFacts {
    int library;  // 1..3
    QString file;
    BoardLayout layout;
    QSize size;
};

struct Libraries {
    std::array<QStringList, 7> entries;
    std::vector<BoardFacts> boards;
    int containers = 0;
};

Libraries checkLibraries(Report& report, const QString& dir, const Settings& settings) {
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

// --- Word lists ---------------------------------------------------------------------------

QFont songFontAt(int pixels) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    return font;
}

struct WordLine {
    int number;         // 1-based line of the file
    QStringList parts;  // the drawn lines: a TAB in a Word2 entry starts a second one
};

// Lines that are too wide for a board: measured in the kiosk's face at the size each board
// draws them at the screen size, from the place the board puts them.
void checkWordWidths(Report& report, const QString& name, const std::vector<WordLine>& lines,
                     const std::vector<BoardFacts>& boards, bool second) {
    if (lines.empty()) return;
    // Widest drawn part of every line, once per pixel size in use.
    std::map<int, std::vector<int>> widthsAt;
    auto widths = [&](int pixels) -> const std::vector<int>& {
        auto found = widthsAt.find(pixels);
        if (found != widthsAt.end()) return found->second;
        const QFontMetrics metrics(songFontAt(pixels));
        std::vector<int> w;
        for (const WordLine& line : lines) {
            int widest = 0;
            for (const QString& part : line.parts)
                widest = std::max(widest, metrics.horizontalAdvance(part));
            w.push_back(widest);
        }
        return widthsAt.emplace(pixels, std::move(w)).first->second;
    };
    std::vector<int> boardsOver(lines.size(), 0), reach(lines.size(), 0);
    std::vector<QString> where(lines.size());
    for (const BoardFacts& b : boards) {
        if (second && b.library != 1) continue;  // Word2 shows on one-person boards only
        const QSize fitted = fittedResultSize(b.size, kResultBox);
        const double s = scaleFactor(fitted.width(), b.size.width());
        const int pixels = fontPixelSize(
            scaledFontSize(second ? b.layout.Word2Size : b.layout.Word1Size, s), kPreviewDpi);
        if (pixels <= 0) continue;
        const WordPos pos = second ? b.layout.Word2Pos : b.layout.Word1Pos;
        const int x = Trunc(static_cast<long double>(pos.X) * s);
        const std::vector<int>& w = widths(pixels);
        for (size_t i = 0; i < lines.size(); ++i) {
            const int over = x + w[i] - fitted.width();
            if (over <= 0) continue;
            ++boardsOver[i];
            if (over > reach[i]) {
                reach[i] = over;
                where[i] = b.file;
            }
        }
    }
    for (size_t i = 0; i < lines.size(); ++i)
        if (boardsOver[i] > 0)
            report.problem(
                name,
                QStringLiteral("line %1 is too long: it runs %2 pixels past the "
                               "right edge of %3%4")
                    .arg(lines[i].number)
                    .arg(reach[i])
                    .arg(where[i])
                    .arg(boardsOver[i] > 1
                             ? QStringLiteral(" (and of %1 other boards)").arg(boardsOver[i] - 1)
                             : QString()));
}

void checkWordLists(Report& report, const QString& dir, const std::vector<BoardFacts>& boards) {
    const std::array<std::pair<const char*, bool>, 3> lists{
        {{"word.dat", false}, {"word1.dat", true}, {"word2.dat", true}}};
    for (const auto& [fileName, second] : lists) {
        const QString name = QLatin1String(fileName);
        const QString path = dir + name;
        // The kiosk's own reader with its bounds decides what is read at all.
        std::optional<QByteArray> bytes;
        bool cut = false;
        try {
            bytes = readWordListFile(path, &cut);
        } catch (const KioskError& e) {
            report.problem(
                name, QStringLiteral("cannot be read (the kiosk stops at start): ") + e.text());
            continue;
        }
        if (!bytes) {
            report.note(name,
                        QStringLiteral("missing: the results carry no %1 line of words")
                            .arg(second ? QStringLiteral("second") : QStringLiteral("first")));
            continue;
        }
        if (cut)
            report.note(name, QStringLiteral("larger than %1 bytes: the kiosk reads only the "
                                             "lines within them")
                                  .arg(kMaxWordListBytes));
        std::vector<WordLine> kept;
        qsizetype entries = 0;  // the lines the kiosk keeps
        const QList<QByteArray> raw = bytes->split('\n');
        for (int n = 0; n < raw.size(); ++n) {
            QByteArray line = raw[n];
            if (line.endsWith('\r')) line.chop(1);
            if (n == raw.size() - 1 && line.isEmpty()) break;  // the file's final line break
            if (line.contains('\r'))
                report.note(name, QStringLiteral("line %1 holds line ends of CR alone: the kiosk "
                                                 "reads its %2 bytes as one entry (save the list "
                                                 "with CR LF or LF line ends)")
                                      .arg(n + 1)
                                      .arg(line.size()));
            // The kiosk's own rule decides which lines it keeps.
            const QStringList entry = parseWordList(line);
            if (entry.isEmpty()) {
                report.note(name,
                            QStringLiteral("line %1 is empty (the kiosk skips it)").arg(n + 1));
                continue;
            }
            if (entries == kMaxWordEntries) {
                report.note(name, QStringLiteral("more than %1 lines: the kiosk keeps the first "
                                                 "%1 and leaves out line %2 and after")
                                      .arg(kMaxWordEntries)
                                      .arg(n + 1));
                break;
            }
            ++entries;
            if (!decodeGbk(line)) {
                report.problem(name, QStringLiteral("line %1 is not GBK text (the kiosk shows "
                                                    "\"%2\")")
                                         .arg(n + 1)
                                         .arg(entry.first()));
                continue;
            }
            WordLine word{n + 1, {entry.first()}};
            if (second && entry.first().contains(QLatin1Char('\t'))) {
                const qsizetype tab = entry.first().indexOf(QLatin1Char('\t'));
                word.parts = {entry.first().left(tab), entry.first().mid(tab + 1)};
            }
            kept.push_back(word);
        }
        if (kept.empty())
            report.note(name,
                        QStringLiteral("no usable line: the results carry no %1 line of words")
                            .arg(second ? QStringLiteral("second") : QStringLiteral("first")));
        checkWordWidths(report, name, kept, boards, second);
    }
}

// --- Archive ------------------------------------------------------------------------------

void checkArchive(Report& report, const QString& dir, const Settings& settings,
                  const Libraries& libs) {
    const QString folder = archive::folderPath(dir);
    if (!QFileInfo(folder).isDir()) return;
    const QString listName = QStringLiteral("back/lis.dat");
    const bool hasList = QFileInfo(archive::listPath(folder)).isFile();
    const ProfileFile list = ProfileFile::load(archive::listPath(folder));
    bool stamped = false;
    int latest = -1;  // by the pictures' times, for an archive without stamps
    QDateTime latestTime;
    for (int slot = 0; slot < 10; ++slot) {
        const std::array<QString, 3> paths{archive::face1Path(folder, slot),
                                           archive::face2Path(folder, slot),
                                           archive::babyPath(folder, slot)};
        stamped = stamped || archive::slotStamp(list, slot).has_value();
        const bool section = list.hasSection(archive::sectionName(slot));
        const QString slotName = QStringLiteral("back/ slot %1").arg(slot);
        // The kiosk's own test: a picture left as a staging file by a kill counts when the
        // section's fingerprints can tell whether it belongs.
        if (!archive::slotExists(folder, slot)) {
            QStringList missing;
            for (const QString& p : paths)
                if (!QFileInfo::exists(p)) missing << QFileInfo(p).fileName();
            if (missing.size() == 3) {
                if (section)
                    report.note(listName,
                                QStringLiteral("section lis_%1 has no pictures beside it (its "
                                               "reprint does nothing)")
                                    .arg(slot));
            } else {
                report.problem(slotName,
                               QStringLiteral("incomplete, %1 missing: its reprint does nothing")
                                   .arg(missing.join(QStringLiteral(", "))));
            }
            continue;
        }
        // Whether the three pictures belong together is the archive's rule (the fingerprints
        // in the slot's section); a slot written before slots were stamped can only be read.
        std::array<QString, 3> files;
        try {
            archive::loadSlot(folder, slot, QDate::currentDate());
            files = archive::slotFiles(folder, slot);
        } catch (const KioskError& e) {
            QString text = QStringLiteral("%1 (its reprint stops there)").arg(e.text());
            // A picture replaced by hand: the owner can mend the slot either way.
            if (e.text().contains(QLatin1String("belongs to another print")))
                text += QStringLiteral(
                            "; to repair it, put that print's own picture back, or "
                            "delete %1, %2 and %3: the slot is then empty and its "
                            "reprint does nothing")
                            .arg(QFileInfo(paths[0]).fileName(), QFileInfo(paths[1]).fileName(),
                                 QFileInfo(paths[2]).fileName());
            report.problem(slotName, text);
            continue;
        }
        if (!section)
            report.problem(slotName,
                           QStringLiteral("has pictures but %1 has no section lis_%2: its "
                                          "reprint uses default inputs and no words")
                               .arg(hasList ? listName : QStringLiteral("back/lis.dat (missing)"))
                               .arg(slot));
        for (const QString& p : files) {
            const QDateTime time = QFileInfo(p).lastModified();
            if (latest < 0 || time > latestTime) {
                latest = slot;
                latestTime = time;
            }
        }
        if (section) {
            const archive::Entry entry = archive::readEntry(list, slot, QDate::currentDate());
            const int library =
                chooseBoardLibrary(entry.TestTwoed, entry.Testtwins, entry.SelInamoratoed);
            const std::array<uint16_t, 3> ids{entry.BoardId1, entry.BoardId2, entry.BoardId3};
            const int count = int(libs.entries[size_t(library - 1)].size());
            const int id = ids[size_t(library - 1)];
            if (count > 0 && id >= count)
                report.note(slotName,
                            QStringLiteral("its board BoardId_%1=%2 is past the end of "
                                           "board%1/ (%3 templates): the reprint shows the "
                                           "first board")
                                .arg(library)
                                .arg(id)
                                .arg(count));
        }
    }
    if (stamped) {
        // The kiosk takes the next slot from the stamps before every print and reprint.
        const int next = archive::nextSlot(folder, settings.postPrintId);
        if (next != settings.postPrintId)
            report.note(QStringLiteral("config.dat"),
                        QStringLiteral("PostPrintId=%1, but by the archive's stamps the next "
                                       "print goes to slot %2: the kiosk goes by the stamps "
                                       "and corrects it")
                            .arg(settings.postPrintId)
                            .arg(next));
    } else if (latest >= 0 && settings.postPrintId <= 9 &&
               archive::slotForDigit(settings.postPrintId, 1) != latest) {
        report.note(QStringLiteral("config.dat"),
                    QStringLiteral("PostPrintId=%1, but the latest archive slot is %2: keypad 1 "
                                   "reprints slot %3, not the latest print")
                        .arg(settings.postPrintId)
                        .arg(latest)
                        .arg(archive::slotForDigit(settings.postPrintId, 1)));
    }
}

int runCheck(const QStringList& args) {
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: velmora-tool check DIR\n");
        return 2;
    }
    if (!QFileInfo(args[0]).isDir()) {
        std::fprintf(stderr, "velmora-tool: %s is not a folder\n", qPrintable(args[0]));
        return 2;
    }
    QString dir = QDir(args[0]).absolutePath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');

    Report report;
    checkScreenPictures(report, dir);
    checkSounds(report, dir);
    const Settings settings = checkConfig(report, dir);
    checkStats(report, dir);
    checkJournal(report, dir);
    const Libraries libs = checkLibraries(report, dir, settings);
    checkWordLists(report, dir, libs.boards);
    checkArchive(report, dir, settings, libs);

    int problems = 0, notes = 0;
    for (const Finding& f : report.findings()) {
        std::printf("%s: %s%s\n", qPrintable(f.file), f.note ? "note: " : "", qPrintable(f.text));
        (f.note ? notes : problems)++;
    }
    std::printf("%s: %d template%s checked, %d problem%s, %d note%s\n", qPrintable(args[0]),
                libs.containers, libs.containers == 1 ? "" : "s", problems,
                problems == 1 ? "" : "s", notes, notes == 1 ? "" : "s");
    return problems > 0 ? 1 : 0;
}

const ToolCommandRegistrar checkCommand(
    {"check",
     "DIR  check everything the kiosk reads in its folder (never writes); "
     "exit 1 when something is wrong",
     runCheck});

}  // namespace
