/*
 * Makes the choices of a prediction: the template folder, the entry within it and the words.
 * Rotating indexes and the generator state belong to the caller and are updated through
 * references, so equal lists and equal starting state give equal picks. A word list goes from
 * readWordListFile through parseWordList to loadWordList's bounds.
 */
#include "prediction/libraries.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/errors.h"
#include "platform/filereading.h"
#include "platform/gbk.h"
#include "platform/logging.h"

// Twins count only together with testTwoed: a check mark left on the grey twins box still gives
// board 1 or 2.
int chooseBoardLibrary(bool testTwoed, bool testtwins, bool selInamoratoed) {
    if (testtwins && testTwoed) return 3;
    if (testTwoed || selInamoratoed) return 2;
    return 1;
}

int chooseBabyLibrary(bool testSex, bool babyed) {
    if (testSex) return babyed ? 1 : 3;
    return babyed ? 2 : 4;
}

// Upper-casing decides where '_' falls: "ab.dat" sorts before "a_.dat", while comparing the
// lower-case names would reverse them.
bool ntfsNameLess(const QString& a, const QString& b) {
    const QString ua = a.toUpper();
    const QString ub = b.toUpper();
    // QString's operator< compares UTF-16 code units; the plain name decides between two
    // names that differ in case only (NTFS cannot hold both in one folder anyway).
    if (ua != ub) return ua < ub;
    return a < b;
}

QStringList scanLibrary(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) return {};
    QStringList names =
        dir.entryList({QStringLiteral("*.dat")},
                      QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDir::Unsorted);
    std::sort(names.begin(), names.end(), ntfsNameLess);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names) paths.append(folder + name);
    return paths;
}

QString boardEntry(const QStringList& list, uint16_t& index) {
    if (list.isEmpty()) return {};
    if (index >= list.size()) index = 0;
    return list[index];
}

// The wrap happens on the following call: with 3 entries and index 2 this returns the last one and
// leaves 3, and the next call returns the first and leaves 1.
QString takeBabyEntry(const QStringList& list, int32_t& index) {
    if (list.isEmpty()) return {};
    if (index < 0 || index >= list.size()) index = 0;
    return list[index++];
}

// Scales the new state from the 32-bit range down to n: a state of 2^31 with n = 10 gives 5. The
// widening must precede the product, or its upper half is lost. n = 0 gives 0, so callers rule out
// empty lists first.
uint32_t drawIndex(uint32_t& state, uint32_t n) {
    state = state * 134775813u + 1u;
    return uint32_t((uint64_t(n) * state) >> 32);
}

QStringList parseWordList(const QByteArray& bytes, qsizetype maxEntries) {
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size() && lines.size() < maxEntries) {
        qsizetype end = bytes.indexOf('\n', start);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0) end = bytes.size();
        qsizetype stop = end;
        if (stop > start && bytes[stop - 1] == '\r') --stop;  // CR LF, or a CR closing the file
        const QString line = fromGbk(bytes.mid(start, stop - start));
        const bool blank =
            std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() <= 0x20; });
        if (!blank) lines.append(line);
        start = next;
    }
    return lines;
}

std::optional<QByteArray> readWordListFile(const QString& path, bool* cut, int64_t maxBytes) {
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) return std::nullopt;
    QByteArray bytes = readFileHead(path, maxBytes, cut);
    // "abc\nde" keeps "abc\n"; with no LF at all, lastIndexOf gives -1 and nothing is kept.
    if (*cut) bytes.truncate(bytes.lastIndexOf('\n') + 1);
    return bytes;
}

QStringList loadWordList(const QString& path, const WordListCaps& caps) {
    const QFileInfo info(path);
    bool cut = false;
    const std::optional<QByteArray> bytes = readWordListFile(path, &cut, caps.bytes);
    if (!bytes) return {};
    if (cut) {
        qCWarning(lcPrediction, "%s: only its first %lld bytes are read",
                  qPrintable(info.absoluteFilePath()), static_cast<long long>(caps.bytes));
    }
    // Asking for one entry more tells a list that exactly fills the bound from a longer one.
    QStringList lines = parseWordList(*bytes, caps.entries + 1);
    if (lines.size() > caps.entries) {
        lines.resize(caps.entries);
        qCWarning(lcPrediction, "%s: only its first %lld lines are kept",
                  qPrintable(info.absoluteFilePath()), static_cast<long long>(caps.entries));
    }
    return lines;
}

WordPick pickWords(const QStringList& wordDat, const QStringList& word1Dat,
                   const QStringList& word2Dat, bool testTwoed, bool sexed1, uint32_t& state) {
    auto draw = [&state](const QStringList& list) {
        if (list.isEmpty()) return QString();
        return list[qsizetype(drawIndex(state, uint32_t(list.size())))];
    };
    WordPick pick;
    // Word1 draws first; swapping the draws would change both words for a given state.
    pick.word1 = draw(wordDat);
    if (!testTwoed) pick.word2 = draw(sexed1 ? word1Dat : word2Dat);
    return pick;
}
