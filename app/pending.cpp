// Operations whose subsystem has not landed yet. Each does nothing until its real
// definition replaces it here; remove an entry when its subsystem defines it.
#include "app/mainform.h"

// capture/
void TFrmMain::ConnectCapture() {}
void TFrmMain::DisconnectCapture() {}
void TFrmMain::TakeSnapshot() {}
void TFrmMain::ShowVideoSourceDialog() {}
void TFrmMain::ShowVideoFormatDialog() {}
void TFrmMain::PrepareHeadOutline() {}
void TFrmMain::StartFraming() {}
void TFrmMain::RenderFraming() {}
void TFrmMain::DrawCornerHandles() {}
void TFrmMain::RedrawFraming() {}
void TFrmMain::DrawThumbnails() {}
void TFrmMain::RefreshFramingIfChanged() {}
void TFrmMain::CropFace() {}
void TFrmMain::LoadPartnerPhoto() {}

// prediction/
void TFrmMain::StartRun() {}
void TFrmMain::LoadWordLists() {}
void TFrmMain::ScanBabyLibraries() {}
void TFrmMain::ScanBoardLibraries() {}
bool TFrmMain::LoadBoardTemplate() { return false; }
bool TFrmMain::LoadBabyTemplate() { return false; }
void TFrmMain::PickWords() {}
bool TFrmMain::ReadBoardContainer(const QString&) { return false; }
bool TFrmMain::ReadBabyContainer(const QString&) { return false; }
void TFrmMain::ComposeResult() {}
void TFrmMain::RecomposeResult() {}
void TFrmMain::NextBoard() {}
void TFrmMain::BuildResultPicture(QImage&, int, int) {}
void TFrmMain::ShowResult() {}

// printing/
void TFrmMain::ChoosePaper() {}
void TFrmMain::PrintResult() {}
void TFrmMain::RecordPrint() {}
bool TFrmMain::LoadStats() { return true; }
void TFrmMain::SaveStats() {}
void TFrmMain::CountPrint() {}
void TFrmMain::ShowPrintReport() {}
void TFrmMain::ArchiveResult() {}
void TFrmMain::RecallArchive(int) {}

// app/settings.cpp
void TFrmMain::LoadSettings() {}
void TFrmMain::SaveSettings() {}
