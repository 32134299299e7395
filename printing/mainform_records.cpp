// The kiosk's records of its prints: the statistics image and file, the report dialog, and
// the archive of the last ten results with the reprint recall.
#include "app/mainform.h"

#include <QFileInfo>

#include "printing/archive.h"
#include "printing/displaylist.h"
#include "printing/stats.h"

namespace {
QString statsPath(const QString& programDir) {
    return programDir + QStringLiteral("out.dat");
}
}  // namespace

bool TFrmMain::LoadStats() {
    stats::LoadResult loaded = stats::readStatsFile(statsPath(ProgramDir));
    switch (loaded.status) {
        case stats::LoadResult::Loaded: StatsImage = std::move(loaded.image); return true;
        case stats::LoadResult::Missing:
            StatsImage = stats::newImage();
            SaveStats();
            return true;
        case stats::LoadResult::WrongSize:
        case stats::LoadResult::Unreadable:
            // Counting on without the owner's file would overwrite it at the next print.
            return false;
    }
    return false;
}

void TFrmMain::SaveStats() {
    stats::writeStatsFile(statsPath(ProgramDir), StatsImage);
}

void TFrmMain::CountPrint() {
    stats::countPrint(StatsImage, PrintedPaper, Today());
}

void TFrmMain::ShowPrintReport() {
    const auto today = [this] { return Today(); };
    TFrmDisplayList dialog(StatsImage, today, this);
    dialog.exec();
}

void TFrmMain::ArchiveResult() {
    archive::Slot slot;
    slot.face1 = Face1Bitmap;
    slot.face2 = Face2Bitmap;
    slot.baby = BabyBitmap;
    archive::Entry& e = slot.entry;
    static_cast<RunInputs&>(e) = Inputs();
    e.BoardId1 = BoardId1;
    e.BoardId2 = BoardId2;
    e.BoardId3 = BoardId3;
    e.Word1 = Word1;
    e.Word2 = Word2;
    slot.babyIndex = ResultBabyIndex();
    const QString folder = archive::folderPath(ProgramDir);
    // The archive knows the slot stored last even when config.dat missed its save.
    PostPrintId = archive::nextSlot(folder, PostPrintId);
    archive::saveSlot(folder, PostPrintId, slot);
    PostPrintId = archive::nextPostPrintId(PostPrintId);
}

void TFrmMain::RecallArchive(int digit) {
    const QString folder = archive::folderPath(ProgramDir);
    if (!QFileInfo(folder).isDir()) return;
    // Digit 1 is the print stored last, also when config.dat missed its save.
    PostPrintId = archive::nextSlot(folder, PostPrintId);
    const int n = archive::slotForDigit(PostPrintId, digit);
    if (!archive::slotExists(folder, n)) return;
    NoteActivity();
    // Everything is read before any field changes, so a damaged slot leaves the kiosk showing
    // what it showed.
    archive::Slot slot = archive::loadSlot(folder, n, Today());
    Face1Bitmap = std::move(slot.face1);
    Face2Bitmap = std::move(slot.face2);
    BabyBitmap = std::move(slot.baby);
    RecalledBabyIndex = slot.babyIndex.value_or(-1);
    const archive::Entry& e = slot.entry;
    SetInputs(e);
    BoardId1 = e.BoardId1;
    BoardId2 = e.BoardId2;
    BoardId3 = e.BoardId3;
    Word1 = e.Word1;
    Word2 = e.Word2;

    LoadBoardTemplate();  // on failure the previous board pictures stay in use
    ShowNewResult();
    ReprintSlot = n + 1;
    ScreenState = ScreenResult;
}
