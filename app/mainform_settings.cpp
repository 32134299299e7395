#include "app/mainform.h"

#include "platform/profilefile.h"
#include "platform/settings.h"

// "config.dat": the values that survive a restart (their keys and defaults are
// platform/settings.cpp's). The whole file is read at first show and written back in one
// piece, so a power cut during a save leaves the old file or the new one, never half of each.

void TFrmMain::LoadSettings() {
    const KioskSettings s = KioskSettings::load(ProgramDir);
    BoardId1 = s.boardId[0];
    BoardId2 = s.boardId[1];
    BoardId3 = s.boardId[2];
    BoardId4 = s.boardId[3];
    BabyId1 = s.babyId[0];
    BabyId2 = s.babyId[1];
    BabyId3 = s.babyId[2];
    BabyId4 = s.babyId[3];
    PrintLeftMargin = s.printLeftMargin;
    PrintTopMargin = s.printTopMargin;
    PrintRightMargin = s.printRightMargin;
    PrintBottomMargin = s.printBottomMargin;
    PaperType = s.paperType;
    PostPrintId = s.postPrintId;
    ScreenBlackBorder = s.screenBlackBorder;
}

void TFrmMain::SaveSettings() {
    ProfileFile ini = ProfileFile::load(settingsFilePath(ProgramDir));
    KioskSettings s;
    s.boardId = {BoardId1, BoardId2, BoardId3, BoardId4};
    s.babyId = {BabyId1, BabyId2, BabyId3, BabyId4};
    s.printLeftMargin = PrintLeftMargin;
    s.printTopMargin = PrintTopMargin;
    s.printRightMargin = PrintRightMargin;
    s.printBottomMargin = PrintBottomMargin;
    s.paperType = PaperType;
    s.postPrintId = PostPrintId;
    s.writeKioskState(ini);
    ini.save();
}
