// The start of a run: the prediction inputs are asked, then the live video opens.
#include <QCheckBox>
#include <QDateEdit>
#include <QRadioButton>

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

void TFrmMain::StartRun() {
    NoteActivity();
    bool confirmed = false;
    {
        TFrmInputInfo dialog(this);
        // Checking a sex button runs its rule, as a click would.
        dialog.CheckBox1->setChecked(TestTwoed);
        dialog.DateTimePicker1->setDate(Birthday1);
        (Sexed1 ? dialog.RadioButton1 : dialog.RadioButton2)->setChecked(true);
        dialog.DateTimePicker2->setDate(Birthday2);
        (Sexed2 ? dialog.RadioButton3 : dialog.RadioButton4)->setChecked(true);
        (TestSex ? dialog.RadioButton5 : dialog.RadioButton6)->setChecked(true);
        dialog.CheckBox2->setChecked(Testtwins);
        dialog.CheckBox3->setChecked(Babyed);
        dialog.CheckBox1Click();
        dialog.CheckBox3Click();

        confirmed = dialog.exec() == QDialog::Accepted;
        if (confirmed) {
            TestTwoed = dialog.CheckBox1->isChecked();
            Birthday1 = dialog.DateTimePicker1->date();
            Sexed1 = dialog.RadioButton1->isChecked();
            Birthday2 = dialog.DateTimePicker2->date();
            Sexed2 = dialog.RadioButton3->isChecked();
            TestSex = dialog.RadioButton5->isChecked();
            Testtwins = dialog.CheckBox2->isChecked();  // also while the box is grey
            Babyed = dialog.CheckBox3->isChecked();
            SelInamoratoed = false;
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
