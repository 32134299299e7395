#include "app/mainform.h"

#include "platform/profilefile.h"

// "config.dat": the values that survive a restart. The whole file is read at first show and
// written back in one piece, so a power cut during a save leaves the old file or the new
// one, never half of each.

namespace {
const QString kFileName = QStringLiteral("config.dat");
const QString kBoardSection = QStringLiteral("BoardId");
const QString kBabySection = QStringLiteral("BabyId");
const QString kPrintSection = QStringLiteral("Print");

QString numberedKey(const QString& section, int n) {
    return section + QString::number(n);
}
}  // namespace

void TFrmMain::LoadSettings() {
    const ProfileFile ini = ProfileFile::load(ProgramDir + kFileName);
    uint16_t* boards[] = {&BoardId1, &BoardId2, &BoardId3, &BoardId4};
    for (int n = 1; n <= 4; ++n)  // the fields keep the low 16 bits: "-1" is 65535
        *boards[n - 1] =
            static_cast<uint16_t>(ini.readInteger(kBoardSection, numberedKey(kBoardSection, n), 0));
    int32_t* babies[] = {&BabyId1, &BabyId2, &BabyId3, &BabyId4};
    for (int n = 1; n <= 4; ++n)
        *babies[n - 1] = ini.readInteger(kBabySection, numberedKey(kBabySection, n), 0);
    PrintLeftMargin = ini.readInteger(kPrintSection, QStringLiteral("PrintLeftMargin"), 10);
    PrintTopMargin = ini.readInteger(kPrintSection, QStringLiteral("PrintTopMargin"), 10);
    PrintRightMargin = ini.readInteger(kPrintSection, QStringLiteral("PrintRightMargin"), 10);
    PrintBottomMargin = ini.readInteger(kPrintSection, QStringLiteral("PrintBottomMargin"), 10);
    PaperType =
        static_cast<uint8_t>(ini.readInteger(kPrintSection, QStringLiteral("PaperType"), 1));
    PostPrintId =
        static_cast<uint8_t>(ini.readInteger(kPrintSection, QStringLiteral("PostPrintId"), 0));
}

void TFrmMain::SaveSettings() {
    ProfileFile ini = ProfileFile::load(ProgramDir + kFileName);
    const uint16_t boards[] = {BoardId1, BoardId2, BoardId3, BoardId4};
    for (int n = 1; n <= 4; ++n)
        ini.writeInteger(kBoardSection, numberedKey(kBoardSection, n), boards[n - 1]);
    const int32_t babies[] = {BabyId1, BabyId2, BabyId3, BabyId4};
    for (int n = 1; n <= 4; ++n)
        ini.writeInteger(kBabySection, numberedKey(kBabySection, n), babies[n - 1]);
    ini.writeInteger(kPrintSection, QStringLiteral("PrintLeftMargin"), PrintLeftMargin);
    ini.writeInteger(kPrintSection, QStringLiteral("PrintTopMargin"), PrintTopMargin);
    ini.writeInteger(kPrintSection, QStringLiteral("PrintRightMargin"), PrintRightMargin);
    ini.writeInteger(kPrintSection, QStringLiteral("PrintBottomMargin"), PrintBottomMargin);
    ini.writeInteger(kPrintSection, QStringLiteral("PaperType"), PaperType);
    ini.writeInteger(kPrintSection, QStringLiteral("PostPrintId"), PostPrintId);
    ini.save();
}
