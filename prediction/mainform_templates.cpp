// The main form's side of the template libraries, word lists and containers: choose with the
// form's fields, let the core do the work, store what it gives.
#include <array>
#include <exception>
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
    return readContainerFile(path);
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

TFrmMain::BoardLibrary TFrmMain::ChosenBoardLibrary() {
    const std::array<QStringList*, 3> lists{&Board1List, &Board2List, &Board3List};
    const std::array<uint16_t*, 3> indexes{&BoardId1, &BoardId2, &BoardId3};
    const size_t k = size_t(chooseBoardLibrary(TestTwoed, Testtwins, SelInamoratoed) - 1);
    return {lists[k], indexes[k]};
}

bool TFrmMain::LoadBoardTemplate() {
    const BoardLibrary library = ChosenBoardLibrary();
    return ReadBoardContainer(boardEntry(*library.list, *library.index));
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
    std::optional<QByteArray> file = readWholeFile(path);
    if (!file) return false;
    ContainerResult<BoardContents> read =
        namingFile(path, [&file] { return parseBoardContainer(std::move(*file)); });
    if (!read.ok()) return false;
    Layout = read.value->layout;
    BoardBitmap = std::move(read.value->board);
    BoardMaskBitmap = std::move(read.value->mask);
    return true;
}

bool TFrmMain::ReadBabyContainer(const QString& path) {
    std::optional<QByteArray> file = readWholeFile(path);
    if (!file) return false;
    ContainerResult<BabyContents> read =
        namingFile(path, [&file] { return parseBabyContainer(std::move(*file)); });
    if (!read.ok()) return false;
    BabyBitmap = std::move(read.value->baby);
    return true;
}

// LoadBoardTemplate followed by LoadBabyTemplate, with the board, its mask and the baby
// decoded side by side. Every outcome is theirs, in their order: nothing of the baby is
// looked at when the board fails; a board that does not decode stores nothing and leaves the
// baby index; a stored board is followed by the baby index moving on, then the baby's own
// failure or picture. Decoding finishes before anything is stored.
TFrmMain::TemplateLoad TFrmMain::LoadTemplates() {
    const BoardLibrary library = ChosenBoardLibrary();
    const QString boardPath = boardEntry(*library.list, *library.index);
    std::optional<QByteArray> boardFile = readWholeFile(boardPath);
    if (!boardFile) return TemplateLoad::BoardMissing;
    ContainerResult<PendingBoard> board = startParseBoardContainer(std::move(*boardFile));
    if (!board.ok()) return TemplateLoad::BoardMissing;

    const std::array<QStringList*, 4> babies{&Data1List, &Data2List, &Data3List, &Data4List};
    const std::array<int32_t*, 4> babyIds{&BabyId1, &BabyId2, &BabyId3, &BabyId4};
    const size_t b = size_t(chooseBabyLibrary(TestSex, Babyed) - 1);
    int32_t ahead = *babyIds[b];  // the index moves only once the board is stored
    const QString babyPath = takeBabyEntry(*babies[b], ahead);
    std::optional<ContainerResult<PendingBaby>> baby;
    std::exception_ptr babyReadError;  // raised where ReadBabyContainer would raise it
    try {
        if (std::optional<QByteArray> babyFile = readWholeFile(babyPath))
            baby = startParseBabyContainer(std::move(*babyFile));
    } catch (...) {
        babyReadError = std::current_exception();
    }

    // With every pool thread busy on the board, this one decodes the baby meanwhile.
    if (baby && baby->ok()) baby->value->baby.decodeHereIfQueued();
    BoardContents read = namingFile(boardPath, [&board] { return board.value->take(); });
    Layout = read.layout;
    BoardBitmap = std::move(read.board);
    BoardMaskBitmap = std::move(read.mask);

    *babyIds[b] = ahead;
    if (babyReadError) std::rethrow_exception(babyReadError);
    if (!baby || !baby->ok()) return TemplateLoad::BabyMissing;
    BabyBitmap = namingFile(babyPath, [&baby] { return baby->value->take(); }).baby;
    return TemplateLoad::Loaded;
}
