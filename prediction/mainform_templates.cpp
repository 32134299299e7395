// The main form's side of the template libraries, word lists and containers: choose with the
// form's fields, let the core do the work, store what it gives.
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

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
        throw readRefusal(path, error.detail());
    }
}

// The container at the path read and its structure checked, its pictures decoding; nullopt
// when readWholeFile finds no file or the structure does not hold.
template <typename Pending>
std::optional<Pending> startReading(const QString& path,
                                    ContainerResult<Pending> (*start)(QByteArray)) {
    std::optional<QByteArray> file = readWholeFile(path);
    if (!file) return std::nullopt;
    ContainerResult<Pending> started = start(std::move(*file));
    return std::move(started.value);
}

}  // namespace

// The baby LoadBabyTemplate will take, read while the board's pictures decode. What reading
// its file threw is kept, to be thrown where ReadBabyContainer reads the file.
struct TFrmMain::BabyReadAhead {
    QString path;
    std::optional<PendingBaby> pending;  // nullopt: no file there, or a damaged structure
    std::exception_ptr readError;
};

void TFrmMain::LoadWordLists() {
    WordDatList.append(loadWordList(ProgramDir + QStringLiteral("word.dat"), kWordListCaps));
    Word1DatList.append(loadWordList(ProgramDir + QStringLiteral("word1.dat"), kWordListCaps));
    Word2DatList.append(loadWordList(ProgramDir + QStringLiteral("word2.dat"), kWordListCaps));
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
    const size_t k = size_t(Inputs().boardLibrary() - 1);
    return {lists[k], indexes[k]};
}

TFrmMain::BabyLibrary TFrmMain::ChosenBabyLibrary() {
    const std::array<QStringList*, 4> lists{&Data1List, &Data2List, &Data3List, &Data4List};
    const std::array<int32_t*, 4> indexes{&BabyId1, &BabyId2, &BabyId3, &BabyId4};
    const size_t k = size_t(Inputs().babyLibrary() - 1);
    return {lists[k], indexes[k]};
}

bool TFrmMain::LoadBoardTemplate(const std::function<void()>& whileDecoding) {
    const BoardLibrary library = ChosenBoardLibrary();
    return ReadBoardContainer(boardEntry(*library.list, *library.index), whileDecoding);
}

bool TFrmMain::LoadBabyTemplate(BabyReadAhead* ahead) {
    const BabyLibrary library = ChosenBabyLibrary();
    // The index has moved on before the file is read, whatever the read gives.
    return ReadBabyContainer(takeBabyEntry(*library.list, *library.index), ahead);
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
bool TFrmMain::ReadBoardContainer(const QString& path, const std::function<void()>& whileDecoding) {
    std::optional<PendingBoard> board = startReading(path, startParseBoardContainer);
    if (!board) return false;
    if (whileDecoding) whileDecoding();
    BoardContents read = namingFile(path, [&board] { return board->take(); });
    Layout = read.layout;
    BoardBitmap = std::move(read.board);
    BoardMaskBitmap = std::move(read.mask);
    return true;
}

bool TFrmMain::ReadBabyContainer(const QString& path, BabyReadAhead* ahead) {
    std::optional<PendingBaby> baby;
    if (ahead && ahead->path == path) {
        if (ahead->readError) std::rethrow_exception(ahead->readError);
        baby = std::move(ahead->pending);
    } else {
        baby = startReading(path, startParseBabyContainer);
    }
    if (!baby) return false;
    BabyBitmap = namingFile(path, [&baby] { return baby->take(); }).baby;
    RecalledBabyIndex.reset();
    return true;
}

// Every outcome is LoadBoardTemplate's and LoadBabyTemplate's, in their order: nothing of the
// baby is looked at when the board fails; a board that does not decode stores nothing and
// leaves the baby index; a stored board is followed by the baby index moving on, then the
// baby's own failure or picture. Only the work overlaps: the baby's file is read while the
// pool decodes the board and its mask, and this thread decodes the baby meanwhile.
TFrmMain::TemplateLoad TFrmMain::LoadTemplates() {
    BabyReadAhead baby;
    const auto readBabyAhead = [this, &baby] {
        const BabyLibrary library = ChosenBabyLibrary();
        int32_t index = *library.index;  // LoadBabyTemplate moves the index itself
        baby.path = takeBabyEntry(*library.list, index);
        try {
            baby.pending = startReading(baby.path, startParseBabyContainer);
        } catch (...) {
            baby.readError = std::current_exception();
        }
        // With every pool thread busy on the board, this one decodes the baby meanwhile.
        if (baby.pending) baby.pending->baby.decodeHereIfQueued();
    };
    if (!LoadBoardTemplate(readBabyAhead)) return TemplateLoad::BoardMissing;
    if (!LoadBabyTemplate(&baby)) return TemplateLoad::BabyMissing;
    return TemplateLoad::Loaded;
}
