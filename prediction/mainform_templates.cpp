// The main form's side of the template libraries, word lists and containers: choose with the
// form's fields, let the core do the work, store what it gives.
#include <array>
#include <optional>

#include <QFileInfo>

#include "app/mainform.h"
#include "platform/errors.h"
#include "platform/filereading.h"
#include "prediction/container.h"
#include "prediction/libraries.h"

namespace {

// The whole file, or nullopt when no regular file is at the path (an empty path, a folder
// that happens to be named like a container, a FIFO). A file that is there but cannot be
// read, or is over kMaxContainerBytes, throws naming it.
std::optional<QByteArray> readWholeFile(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    return readBoundedFile(path, kMaxContainerBytes);
}

// A picture that does not decode is reported with the container's name before the decoder's
// words.
template <typename Read>
auto namingFile(const QString& path, Read read) {
    try {
        return read();
    } catch (const KioskError& error) {
        throw KioskError(readRefusal(path, error.text()));
    }
}

}  // namespace

void TFrmMain::LoadWordLists() {
    WordDatList.append(loadWordList(ProgramDir + QStringLiteral("word.dat")));
    Word1DatList.append(loadWordList(ProgramDir + QStringLiteral("word1.dat")));
    Word2DatList.append(loadWordList(ProgramDir + QStringLiteral("word2.dat")));
}

void TFrmMain::ScanBabyLibraries() {
    const std::array<QStringList*, 4> lists{&Data1List, &Data2List, &Data3List, &Data4List};
    for (size_t k = 0; k < lists.size(); ++k)
        lists[k]->append(scanLibrary(ProgramDir + QStringLiteral("data%1/").arg(k + 1)));
}

void TFrmMain::ScanBoardLibraries() {
    const std::array<QStringList*, 3> lists{&Board1List, &Board2List, &Board3List};
    for (size_t k = 0; k < lists.size(); ++k)
        lists[k]->append(scanLibrary(ProgramDir + QStringLiteral("board%1/").arg(k + 1)));
}

bool TFrmMain::LoadBoardTemplate() {
    const std::array<QStringList*, 3> lists{&Board1List, &Board2List, &Board3List};
    const std::array<uint16_t*, 3> indexes{&BoardId1, &BoardId2, &BoardId3};
    const size_t k = size_t(chooseBoardLibrary(TestTwoed, Testtwins, SelInamoratoed) - 1);
    return ReadBoardContainer(boardEntry(*lists[k], *indexes[k]));
}

bool TFrmMain::LoadBabyTemplate() {
    const std::array<QStringList*, 4> lists{&Data1List, &Data2List, &Data3List, &Data4List};
    const std::array<int32_t*, 4> indexes{&BabyId1, &BabyId2, &BabyId3, &BabyId4};
    const size_t k = size_t(chooseBabyLibrary(TestSex, Babyed) - 1);
    // The index has moved on before the file is read, whatever the read gives.
    return ReadBabyContainer(takeBabyEntry(*lists[k], *indexes[k]));
}

void TFrmMain::PickWords() {
    WordPick pick = pickWords(WordDatList, Word1DatList, Word2DatList, TestTwoed, Sexed1, WordSeed);
    Word1 = pick.word1;
    if (pick.word2) Word2 = *pick.word2;
}

// A damaged container (too short, lengths outside the file) is refused like a missing one,
// so the attendant sees the kiosk's own template message; a picture that does not decode
// throws the decoder's message. Either way the form's pictures and layout stay as they were:
// both pictures are decoded before anything is stored.
bool TFrmMain::ReadBoardContainer(const QString& path) {
    const std::optional<QByteArray> file = readWholeFile(path);
    if (!file) return false;
    ContainerResult<BoardContents> read =
        namingFile(path, [&file] { return readBoardContainer(*file); });
    if (!read.ok()) return false;
    Layout = read.value->layout;
    BoardBitmap = std::move(read.value->board);
    BoardMaskBitmap = std::move(read.value->mask);
    return true;
}

bool TFrmMain::ReadBabyContainer(const QString& path) {
    const std::optional<QByteArray> file = readWholeFile(path);
    if (!file) return false;
    ContainerResult<BabyContents> read =
        namingFile(path, [&file] { return readBabyContainer(*file); });
    if (!read.ok()) return false;
    BabyBitmap = std::move(read.value->baby);
    return true;
}
