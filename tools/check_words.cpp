// velmora-tool check: the word lists, read by the kiosk's bounded reader and measured on the
// boards that draw them.
#include "tools/check.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QFont>
#include <QFontMetrics>

#include "platform/errors.h"
#include "platform/fonts.h"
#include "platform/gbk.h"
#include "platform/rounding.h"
#include "prediction/compose.h"
#include "prediction/libraries.h"
#include "tools/preview.h"

namespace check {

namespace {

// Checks three word lists in two stages. checkWordLists reads each file, walks through its lines
// and keeps those that decode as GBK; checkWordWidths then measures the kept lines on the boards
// that draw them. The boards come from the template check, which must therefore run first; without
// boards no line can be found too wide. Each kept line carries its number in the file, because
// skipped lines make its position in the kept list differ from it.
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
    // Boards that share a pixel size share one measurement. The returned reference stays valid
    // when later sizes are added, because std::map does not move its elements.
    auto widths = [&](int pixels) -> const std::vector<int>& {
        auto found = widthsAt.find(pixels);
        if (found != widthsAt.end()) return found->second;
        const QFontMetrics metrics(pictureFont(pixels));
        std::vector<int> w;
        for (const WordLine& line : lines) {
            // The parts are drawn below each other, so the widest one counts and not their sum:
            // parts of 120 and 80 pixels give 120.
            int widest = 0;
            for (const QString& part : line.parts)
                widest = std::max(widest, metrics.horizontalAdvance(part));
            w.push_back(widest);
        }
        return widthsAt.emplace(pixels, std::move(w)).first->second;
    };
    // These run parallel to lines: how many boards a line overruns, its largest overrun in pixels,
    // and the file of the board where that happens. Collecting them first gives one problem per
    // line instead of one per line and board.
    std::vector<int> boardsOver(lines.size(), 0), reach(lines.size(), 0);
    std::vector<QString> where(lines.size());
    for (const BoardFacts& b : boards) {
        if (second && b.library != 1) continue;  // Word2 shows on one-person boards only
        const QSize fitted = fittedResultSize(b.size, kResultBox);
        const double s = scaleFactor(fitted.width(), b.size.width());
        // The font size and the start position are both scaled by s, so the text is compared with
        // the fitted width and not with the width of the board file.
        const int pixels = pointsToPixels(
            scaledFontSize(second ? b.layout.Word2Size : b.layout.Word1Size, s), kPreviewDpi);
        if (pixels <= 0) continue;
        const WordPos pos = second ? b.layout.Word2Pos : b.layout.Word1Pos;
        const int x = Trunc(static_cast<long double>(pos.X) * s);
        const std::vector<int>& w = widths(pixels);
        for (size_t i = 0; i < lines.size(); ++i) {
            // With x 700, a text width of 350 and a fitted width of 1000, over is 50. Text that
            // ends exactly at the edge gives 0 and passes.
            const int over = x + w[i] - fitted.width();
            if (over <= 0) continue;
            ++boardsOver[i];
            // Strictly greater, so of several boards with the same overrun the first is named.
            if (over > reach[i]) {
                reach[i] = over;
                where[i] = b.file;
            }
        }
    }
    // boardsOver includes the board that is named, hence the - 1: a line too long for 3 boards
    // names one and adds "and of 2 other boards".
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

}  // namespace

void checkWordLists(Report& report, const QString& dir, const std::vector<BoardFacts>& boards) {
    // The flag marks the lists drawn at Word2Pos with Word2Size, whose entries may hold a TAB.
    // Each list is handled by itself, so one that is missing or cannot be read does not stop the
    // others.
    const std::array<std::pair<const char*, bool>, 3> lists{
        {{"word.dat", false}, {"word1.dat", true}, {"word2.dat", true}}};
    for (const auto& [fileName, second] : lists) {
        const QString name = QLatin1String(fileName);
        const QString path = dir + name;
        // The kiosk's own reader with its bounds decides what is read at all.
        std::optional<QByteArray> bytes;
        bool cut = false;
        // Two outcomes are kept apart: an exception is a problem, while an empty optional means
        // there is no file, which is only a note.
        try {
            bytes = readWordListFile(path, &cut);
        } catch (const KioskError& e) {
            report.problem(
                name, QStringLiteral("cannot be read (the kiosk stops at start): ") + e.detail());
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
        // Splitting at LF alone leaves the CR of a CR LF pair at the end of its piece. One CR is
        // chopped there, so a CR found after that is not part of such a pair.
        const QList<QByteArray> raw = bytes->split('\n');
        for (int n = 0; n < raw.size(); ++n) {
            QByteArray line = raw[n];
            if (line.endsWith('\r')) line.chop(1);
            // "a\n" splits into "a" and an empty piece that is no line of its own. Only the last
            // piece is let off; an empty one before it is reported.
            if (n == raw.size() - 1 && line.isEmpty()) break;  // the file's final line break
            if (line.contains('\r'))
                report.note(name, QStringLiteral("line %1 holds line ends of CR alone: the kiosk "
                                                 "reads its %2 bytes as one entry (save the list "
                                                 "with CR LF or LF line ends)")
                                      .arg(n + 1)
                                      .arg(line.size()));
            // The kiosk's own rule decides which lines it keeps.
            const QStringList entry = parseWordList(line);
            // A skipped line does not add to entries, but n moves on, so reported numbers stay
            // those of the file.
            if (entry.isEmpty()) {
                report.note(name,
                            QStringLiteral("line %1 is empty (the kiosk skips it)").arg(n + 1));
                continue;
            }
            // Stands after the test for empty lines, so it takes a real entry beyond the limit to
            // get the note. A full list followed by blank lines does not.
            if (entries == kMaxWordEntries) {
                report.note(name, QStringLiteral("more than %1 lines: the kiosk keeps the first "
                                                 "%1 and leaves out line %2 and after")
                                      .arg(kMaxWordEntries)
                                      .arg(n + 1));
                break;
            }
            // Counted before the GBK test, because a line that is not GBK still takes up one of
            // the kiosk's entries.
            ++entries;
            if (!decodeGbk(line)) {
                report.problem(name, QStringLiteral("line %1 is not GBK text (the kiosk shows "
                                                    "\"%2\")")
                                         .arg(n + 1)
                                         .arg(entry.first()));
                continue;
            }
            WordLine word{n + 1, {entry.first()}};
            // Only the first TAB splits: "a\tb\tc" becomes "a" and "b\tc". In word.dat the entry
            // stays whole, as second is false there.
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

}  // namespace check
