// The main form's side of the result picture: load the templates, let the core build the
// picture from the form's fields, show it.
#include "app/mainform.h"
#include "platform/errorbox.h"
#include "prediction/compose.h"
#include "prediction/libraries.h"

void TFrmMain::ComposeResult() {
    NoteActivity();
    // LoadBoardTemplate, then LoadBabyTemplate, with their pictures decoded at once.
    switch (LoadTemplates()) {
        case TemplateLoad::Loaded: break;
        case TemplateLoad::BoardMissing: showErrorBox(QStringLiteral("模板文件出错！")); return;
        case TemplateLoad::BabyMissing: showErrorBox(QStringLiteral("程序出错！")); return;
    }
    PickWords();
    ShowNewResult();
    ScreenState = ScreenResult;
}

void TFrmMain::RecomposeResult() {
    if (!LoadBoardTemplate()) {
        showErrorBox(QStringLiteral("模板文件出错！"));
        return;
    }
    ShowNewResult();
}

void TFrmMain::NextBoard() {
    NoteActivity();
    const BoardLibrary library = ChosenBoardLibrary();
    if (library.list->size() < 2) return;
    // 16 bits: 65535 steps on to 0. An index equal to the count is read as the first board.
    ++*library.index;
    RecomposeResult();
}

CompositionInput TFrmMain::ResultInputs() const {
    CompositionInput input;
    input.board = BoardBitmap;
    input.mask = BoardMaskBitmap;
    input.face1 = Face1Bitmap;
    input.face2 = Face2Bitmap;
    input.baby = BabyBitmap;
    input.layout = Layout;
    const RunInputs inputs = Inputs();
    input.twoFaces = inputs.twoFaces();
    input.twins = inputs.Testtwins;
    input.word1 = Word1;
    input.word2 = Word2;
    input.logicalDpi = logicalDpiY();
    return input;
}

// The picture is built completely before the target is replaced, so a refused template
// (a place below the board, a picture that would not decode) leaves the old one.
void TFrmMain::BuildResultPicture(QImage& target, int boxWidth, int boxHeight,
                                  const QSize& wordsAsIn) {
    CompositionInput input = ResultInputs();
    input.wordsAsIn = wordsAsIn;
    target = composeResultPicture(input, boxWidth, boxHeight);
}

void TFrmMain::ShowNewResult() {
    ReprintSlot = 0;
    const CompositionInput input = ResultInputs();
    const QSize box(ResultRect.width(), ResultRect.height());
    // A refused template leaves the result and its snapshot as they were.
    ResultBitmap = composeResultPicture(input, box.width(), box.height());
    Shown = ShownResult{input, box, ResultBitmap};
    // On a scaled screen the result is composed once more at the screen's own pixels, so
    // the customer sees the board sharp rather than the result picture enlarged.
    const qreal scale = devicePixelRatioF();
    if (scale > 1.0)
        ResultSharpBitmap =
            composeResultPicture(input, qRound(box.width() * scale), qRound(box.height() * scale));
    else
        ResultSharpBitmap = QImage();
    EraseRect(Face1Rect);
    EraseRect(Face2Rect);
    ShowResult();
}

void TFrmMain::ShowResult() {
    // Integer division cuts toward zero; with an odd difference the target is one pixel
    // larger than the picture, which the stretch then fills.
    const int dx = (ResultRect.width() - ResultBitmap.width()) / 2;
    const int dy = (ResultRect.height() - ResultBitmap.height()) / 2;
    EraseRect(ResultRect);
    const Rect target{ResultRect.Left + dx, ResultRect.Top + dy, ResultRect.Right - dx,
                      ResultRect.Bottom - dy};
    Surface.stretchDraw(target.toQRect(), ResultBitmap, ResultSharpBitmap);
    DrawButtons();
}
