// Screen states and the keyboard map of the main form.
#include <QKeyEvent>

#include "app/mainform.h"
#include "platform/keymap.h"

void TFrmMain::keyPressEvent(QKeyEvent* event) {
    // Every physical key has a code on the original platform; one our table cannot name
    // still acts as "some other key" and disarms the reprint gesture.
    constexpr int kUnnamedKey = 0xff;
    int key = virtualKeyFor(*event);
    if (key == 0) key = kUnnamedKey;
    FormKeyDown(key);
}

void TFrmMain::FormKeyDown(int& key) {
    // Step 1: keys that act on every screen and leave the reprint gesture armed.
    if (key >= vk::Numpad0 && key <= vk::Numpad0 + 9) {
        if (ReprintArmed) RecallArchive(key - vk::Numpad0);
        return;
    }
    switch (key) {
        case vk::Prior: ShowVideoSourceDialog(); return;
        case vk::Next: ShowVideoFormatDialog(); return;
        case vk::Multiply: ConfirmExit(); return;
        case vk::Add: StartRun(); return;
        case vk::Decimal:
        case vk::F(8): ShowPrintReport(); return;
        default: break;
    }

    // Step 2: every other key disarms the gesture, then acts by screen.
    ReprintArmed = false;
    switch (ScreenState) {
        case ScreenStart:
            if (key == vk::Space)
                ReprintArmed = true;
            else if (key == vk::F(6))
                ChoosePaper();
            break;
        case ScreenLiveVideo:
            if (key == vk::Return) TakeSnapshot();
            break;
        case ScreenFraming:
            if (key == vk::Return) CropFace();
            // The snapshot is dropped; FaceCount stays.
            else if (key == vk::Escape || key == vk::F(7))
                ShowLiveVideo();
            break;
        case ScreenFace:
            if (key == vk::Return) {
                if (TestTwoed && FaceCount < 2)
                    ShowLiveVideo();  // the second face is due
                else
                    ComposeResult();
            } else if (key == vk::F(3)) {
                LoadPartnerPhoto();
                DrawThumbnails();
            } else if (key == vk::F(7)) {
                // Retake: the next cut replaces the face just cut.
                --FaceCount;
                TakeSnapshot();
            }
            break;
        case ScreenResult:
            switch (key) {
                case vk::Space: ReprintArmed = true; break;
                case vk::Subtract: break;  // bound to nothing on purpose
                case vk::F(2): PrintResult(); break;
                case vk::F(3):
                    LoadPartnerPhoto();
                    RecomposeResult();
                    break;
                case vk::F(6): ChoosePaper(); break;
                case vk::F(9): NextBoard(); break;
                default: break;
            }
            break;
        default: break;
    }
}

void TFrmMain::ShowLiveVideo() {
    NoteActivity();
    ScreenState = ScreenLiveVideo;
    PnlVideo->show();
}

void TFrmMain::ConfirmExit() {
    if (AskConfirmation(QStringLiteral("确实要该关闭程序?"), QStringLiteral("Sorvani"))) close();
}
