#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

// Template libraries, their rotating indexes, the word lists and the word generator: the
// choices of a prediction, without a window.

// Which board folder ("board1".."board3") a run uses: twins wished by a couple take the
// two-baby boards, a couple or a partner photo the two-face boards, else the one-face boards.
int chooseBoardLibrary(bool testTwoed, bool testtwins, bool selInamoratoed);
// Which baby folder ("data1".."data4"): boy infant 1, girl infant 2, boy older 3, girl older 4.
int chooseBabyLibrary(bool testSex, bool babyed);

// Every entry of `folder` whose name matches "*.dat" (any case), files and sub-folders alike,
// hidden ones included, as full paths `folder` + name (`folder` ends with '/'). A missing
// folder gives an empty list.
//
// The kiosk rotates through a library in this order, so it must not depend on the disk: the
// names are sorted the way NTFS, the file system of the kiosk's original platform, returned
// them: by UTF-16 code units after upper-casing each name.
QStringList scanLibrary(const QString& folder);
bool ntfsNameLess(const QString& a, const QString& b);

// The board at `index`; an index past the end starts again at 0 (and is set so). The index
// does not move on. Empty for an empty list.
QString boardEntry(const QStringList& list, uint16_t& index);
// The baby at `index`, then the index moves on by one. An index past the end, or negative
// (a hand-edited settings file), starts again at 0. Empty, index untouched, for an empty list.
QString takeBabyEntry(const QStringList& list, int32_t& index);

// The word generator: state = state * 134775813 + 1 (mod 2^32), then the upper 32 bits of
// the 64-bit product n * state, an index below n.
uint32_t drawIndex(uint32_t& state, uint32_t n);

// Memory bounds of a word list, far above any real one (a few thousand lines of some bytes
// each): the kiosk reads the first kMaxWordListBytes of a file and keeps its first
// kMaxWordEntries entries; what lies beyond is left out, with a warning, and the kiosk
// starts. A line has no bound of its own: a list saved with CR-only line ends is one long
// entry, as the list's reading defines it.
constexpr int64_t kMaxWordListBytes = int64_t(16) << 20;
constexpr qsizetype kMaxWordEntries = qsizetype(1) << 20;
// The bounds a reading keeps to: the kiosk's are kWordListCaps; a test proves the cut with
// small ones instead of lists of many megabytes.
struct WordListCaps {
    int64_t bytes = kMaxWordListBytes;
    qsizetype entries = kMaxWordEntries;
};
constexpr WordListCaps kWordListCaps{};

// Word-list lines from the file's bytes (GBK): lines end at LF or CR LF; a line left empty
// once spaces and control characters are stripped from both ends is skipped, any other is
// kept exactly as read (leading blanks and TABs included). Undecodable bytes become U+FFFD.
// At most maxEntries lines are kept.
QStringList parseWordList(const QByteArray& bytes, qsizetype maxEntries = kMaxWordEntries);
// The bytes of a word list as the kiosk reads them: the file's first maxBytes, a file cut
// there losing its unfinished last line (`cut` tells). nullopt for a missing file or a
// folder of that name. Throws KioskError("Cannot read <full path>: <reason>") when the file
// exists but cannot be read or is not a regular file.
std::optional<QByteArray> readWordListFile(const QString& path, bool* cut,
                                           int64_t maxBytes = kMaxWordListBytes);
// parseWordList of a file, within caps (a file cut at caps.bytes loses its unfinished last
// line too); a missing file (or a folder of that name) gives an empty list. Throws
// KioskError("Cannot read <full path>: <reason>") when the file exists but cannot be read or
// is not a regular file.
QStringList loadWordList(const QString& path, const WordListCaps& caps = kWordListCaps);

struct WordPick {
    QString word1;
    std::optional<QString> word2;  // nullopt: a couple's run, Word2 is left as it was
};
// Word1 from `wordDat`; in a one-person run Word2 from `word1Dat` (person 1 male) or
// `word2Dat`. An empty list gives the empty string and takes no draw.
WordPick pickWords(const QStringList& wordDat, const QStringList& word1Dat,
                   const QStringList& word2Dat, bool testTwoed, bool sexed1, uint32_t& state);
