// The main form's side of the template libraries, word lists and containers: choose with the
// form's fields, let the core do the work, store what it gives.
#include <array>
#include <optional>
#include <utility>

#include "app/mainform.h"
#include "prediction/libraries.h"
#include "prediction/templateloader.h"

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

bool TFrmMain::LoadBoardTemplate(TemplatesReadAhead* ahead) {
    const BoardLibrary library = ChosenBoardLibrary();
    const QString path = boardEntry(*library.list, *library.index);
    return StoreBoard(ahead ? ahead->loadBoard(path, NextBabyEntry()) : loadBoardContainer(path));
}

bool TFrmMain::LoadBabyTemplate(TemplatesReadAhead* ahead) {
    const BabyLibrary library = ChosenBabyLibrary();
    // The index has moved on before the file is read, whatever the read gives.
    const QString path = takeBabyEntry(*library.list, *library.index);
    return StoreBaby(ahead ? ahead->loadBaby(path) : loadBabyContainer(path));
}

QString TFrmMain::NextBabyEntry() {
    const BabyLibrary library = ChosenBabyLibrary();
    int32_t index = *library.index;  // LoadBabyTemplate moves the index itself
    return takeBabyEntry(*library.list, index);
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
    return StoreBoard(loadBoardContainer(path));
}

bool TFrmMain::ReadBabyContainer(const QString& path) {
    return StoreBaby(loadBabyContainer(path));
}

bool TFrmMain::StoreBoard(std::optional<BoardContents> read) {
    if (!read) return false;
    Layout = read->layout;
    BoardBitmap = std::move(read->board);
    BoardMaskBitmap = std::move(read->mask);
    return true;
}

bool TFrmMain::StoreBaby(std::optional<QImage> baby) {
    if (!baby) return false;
    BabyBitmap = std::move(*baby);
    RecalledBabyIndex.reset();
    return true;
}

// Every outcome is LoadBoardTemplate's and LoadBabyTemplate's, in their order: nothing of the
// baby is read when the board fails; a board that does not decode stores nothing and leaves
// the baby index; a stored board is followed by the baby index moving on, then the baby's own
// failure or picture. Only the work overlaps (TemplatesReadAhead): the baby is read and
// decoded while the pool decodes the board and its mask.
TFrmMain::TemplateLoad TFrmMain::LoadTemplates() {
    TemplatesReadAhead ahead;
    if (!LoadBoardTemplate(&ahead)) return TemplateLoad::BoardMissing;
    if (!LoadBabyTemplate(&ahead)) return TemplateLoad::BabyMissing;
    return TemplateLoad::Loaded;
}
