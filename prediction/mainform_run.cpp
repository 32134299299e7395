// The start of a run: the prediction inputs are asked, then the live video opens.
#include "app/mainform.h"
#include "prediction/inputinfo.h"

namespace {
// The thumbnail of a face not yet cut.
QImage blankFace() {
    QImage face(90, 120, QImage::Format_BGR888);
    face.fill(QColor(0, 0, 255));
    return face;
}
}  // namespace

// The one conversion each way between the form's input fields and a run's inputs.
RunInputs TFrmMain::Inputs() const {
    RunInputs inputs;
    inputs.TestTwoed = TestTwoed;
    inputs.Birthday1 = Birthday1;
    inputs.Sexed1 = Sexed1;
    inputs.Birthday2 = Birthday2;
    inputs.Sexed2 = Sexed2;
    inputs.TestSex = TestSex;
    inputs.Testtwins = Testtwins;
    inputs.Babyed = Babyed;
    inputs.SelInamoratoed = SelInamoratoed;
    return inputs;
}

void TFrmMain::SetInputs(const RunInputs& inputs) {
    TestTwoed = inputs.TestTwoed;
    Birthday1 = inputs.Birthday1;
    Sexed1 = inputs.Sexed1;
    Birthday2 = inputs.Birthday2;
    Sexed2 = inputs.Sexed2;
    TestSex = inputs.TestSex;
    Testtwins = inputs.Testtwins;
    Babyed = inputs.Babyed;
    SelInamoratoed = inputs.SelInamoratoed;
}

void TFrmMain::StartRun() {
    NoteActivity();
    bool confirmed = false;
    {
        TFrmInputInfo dialog(this);
        dialog.ShowInputs(Inputs());
        confirmed = dialog.exec() == QDialog::Accepted;
        if (confirmed) {
            SetInputs(dialog.Inputs());
            Face1Bitmap = blankFace();
            Face2Bitmap = blankFace();
        }
    }
    if (!confirmed) return;
    FaceCount = 0;
    EraseRect(ResultRect);
    EraseRect(Face1Rect);
    EraseRect(Face2Rect);
    ShowLiveVideo();
}
