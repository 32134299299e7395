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
void TFrmMain::FramingMouseMove(int, int) {}
void TFrmMain::FramingMouseDown(int, int) {}
void TFrmMain::FramingMouseUp() {}
void TFrmMain::FramingDblClick() {}
void TFrmMain::LoadPartnerPhoto() {}

// prediction/

// printing/
void TFrmMain::ChoosePaper() {}
void TFrmMain::PrintResult() {}
void TFrmMain::RecordPrint() {}
