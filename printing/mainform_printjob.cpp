// The paper dialog and the print job of the main form.
#include <cups/ipp.h>

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "accounts/journal.h"
#include "app/mainform.h"
#include "app/messagebox.h"
#include "platform/errorbox.h"
#include "platform/errors.h"
#include "platform/picturememory.h"
#include "platform/settings.h"
#include "prediction/compose.h"
#include "printing/jobwatch.h"
#include "printing/printer.h"
#include "printing/printlayout.h"
#include "printing/printmargin.h"
#include "printing/printpage.h"
#include "printing/selectpaper.h"

namespace {

const QString kPrinterFault = QStringLiteral("打印机出错：");
constexpr int kMarginDialogOk = 1;
constexpr int kPrinterQuestionWidth = 420;  // the printer's questions, several lines

}  // namespace

// The print must show what the customer saw. Where the form's fields no longer make the
// picture shown (a rebuild that failed after reading its board, a face taken since), or the
// snapshot cannot be built at print size, the screen picture is printed.
QImage TFrmMain::BuildPrintPicture(const QRect& rectangle) {
    if (Shown.picture != ResultBitmap || !composesAlike(ResultInputs(), Shown.input))
        return ResultBitmap;
    try {
        return composePrintPicture(Shown, rectangle.size());
    } catch (const KioskError&) {
        return ResultBitmap;
    }
}

void TFrmMain::ChoosePaper() {
    NoteActivity();
    TFrmSelectPaper dialog(this);
    dialog.PaperType = PaperType;
    dialog.Edit1->setFocus();
    if (dialog.exec() == QDialog::Accepted) PaperType = dialog.PaperType;
}

void TFrmMain::PrintResult() {
    NoteActivity();
    if (!ConfirmPrintDespiteTrouble()) return;  // nothing printed, counted or saved

    {
        TFrmPrintMargin dialog(this);
        dialog.SpinEdit1->setValue(PrintLeftMargin);
        dialog.SpinEdit2->setValue(PrintRightMargin);
        dialog.SpinEdit3->setValue(PrintTopMargin);
        dialog.SpinEdit4->setValue(PrintBottomMargin);
        dialog.LblPaper->setText(paperCaption(PaperType));
        dialog.LblPaper->adjustSize();
        if (dialog.exec() != kMarginDialogOk) return;  // nothing printed, counted or saved
        PrintLeftMargin = dialog.SpinEdit1->integerValue();
        PrintRightMargin = dialog.SpinEdit2->integerValue();
        PrintTopMargin = dialog.SpinEdit3->integerValue();
        PrintBottomMargin = dialog.SpinEdit4->integerValue();
    }

    const PaperSpec paper = paperFor(PaperType);
    PrintedPaper = paper.printedPaper;

    // The printer's settings and [Print] FullResolution= are read at every print, so an
    // owner's change to config.dat counts from the next print on.
    const KioskSettings settings = KioskSettings::load(ProgramDir);
    // The queue is asked first: an unknown queue or a paper it lacks stops the print here.
    std::unique_ptr<PrintTarget> target = openPrintTarget(ProgramDir, settings, paper);
    const int dpi = target->resolution();
    const PrintMargins margins{PrintLeftMargin, PrintTopMargin, PrintRightMargin,
                               PrintBottomMargin};
    const PrintLayout layout = computePrintLayout(paper, margins, dpi, ResultBitmap.size());

    // FullResolution= 0 (the default) prints the screen picture stretched into its
    // rectangle; any other value composes the picture again at the rectangle's size in device
    // pixels.
    PrintedFullResolution = settings.fullResolution;
    const QImage picture =
        PrintedFullResolution ? BuildPrintPicture(layout.picture.toQRect()) : ResultBitmap;
    const QByteArray document = renderPrintDocument(
        picture, layout, dpi,
        [&target, &layout](QPdfWriter& writer) {
            return target->preparePage(writer, layout.landscape);
        },
        target->destination());
    // Only a document the queue accepted or the file holds is counted.
    target->deliver(document);

    // The spooler has the job now: it is counted, and followed in case the printer stops.
    PrintedQueue = target->destination();
    PrintedJobId = target->jobId();
    if (target->jobId() > 0) WatchPrintJob(target->destination(), target->jobId());
    RecordPrint();
    // The picture and the document are freed when this returns; what malloc keeps of them
    // goes back to the system then, or each customer's leftovers add to the day's memory.
    QTimer::singleShot(0, this, [] { returnFreedMemory(); });
}

// The journal's row is made with the count and written last: a save that fails before it
// leaves the row waiting in memory, written with the next print like out.dat's count.
void TFrmMain::RecordPrint() {
    CountPrint();
    JournalPrint();
    SaveStats();
    ArchiveResult();
    SaveSettings();
    SaveJournal();
}

PrintJobWatch* TFrmMain::PrintWatcher() {
    if (!PrintWatch) {
        PrintWatch = new PrintJobWatch(services_.jobPollInterval, this);
        connect(PrintWatch, &PrintJobWatch::trouble, this,
                [this](const QString& queue, int jobId, const TroubleReport& trouble) {
                    // The journal keeps the print service's words, which the owner's reports
                    // read the same in every shop; the attendant reads the whole text.
                    JournalOutcome(queue, jobId,
                                   accounts::outcomeText(accounts::Outcome::Fault,
                                                         trouble.serviceMessage.isEmpty()
                                                             ? trouble.text
                                                             : trouble.serviceMessage));
                    if (attendantResumes(trouble.kind))
                        ResumePrintJob(queue, jobId, trouble.kind, trouble.text);
                    else if (jobId != GivenUpJobId)
                        PrintJobFault(trouble.text);  // a job given up was told how to reprint
                });
        connect(PrintWatch, &PrintJobWatch::suppliesHeard, this,
                [this](const QString& queue, const QList<SupplyLevel>& supplies) {
                    NoteSupplies(queue, supplies, true);
                });
        connect(PrintWatch, &PrintJobWatch::finished, this,
                [this](const QString& queue, int jobId, JobOutcome outcome) {
                    // A job no longer followed keeps what was learned of it.
                    if (outcome == JobOutcome::Unfollowed) return;
                    JournalOutcome(queue, jobId,
                                   accounts::outcomeText(outcome == JobOutcome::Completed
                                                             ? accounts::Outcome::Completed
                                                         : outcome == JobOutcome::Canceled
                                                             ? accounts::Outcome::Canceled
                                                             : accounts::Outcome::Aborted));
                });
    }
    return PrintWatch;
}

void TFrmMain::WatchPrintJob(const QString& queue, int jobId) {
    PrintWatcher()->watch(queue, jobId);
}

void TFrmMain::PrintJobFault(const QString& text) {
    showErrorBox(kPrinterFault + text);
}

int TFrmMain::AskPrinterQuestion(const QString& text) {
    TFrmMessageBox dialog(this);  // centred on the screen by itself
    dialog.setWindowTitle(QStringLiteral("Velmora"));
    dialog.Label1->setText(text);
    dialog.fitText(kPrinterQuestionWidth);
    return dialog.exec();
}

void TFrmMain::ResumePrintJob(const QString& queue, int jobId, PrinterTrouble kind,
                              const QString& text) {
    // The box open already asks about the job (it waited again meanwhile).
    if (AskingAboutPrinter) return;
    AskingAboutPrinter = true;
    const int answer = AskPrinterQuestion(kPrinterFault + text);
    AskingAboutPrinter = false;
    // The close box answers nothing: the job waits, as the print service has it.
    if (answer != TFrmMessageBox::ResultOk && answer != TFrmMessageBox::ResultCancel) return;
    if (answer == TFrmMessageBox::ResultOk) {
        const QString error =
            kind == PrinterTrouble::QueueStopped ? enableQueue(queue) : releaseJob(queue, jobId);
        if (error.isEmpty()) return;
        if (kind == PrinterTrouble::QueueStopped) {
            PrintJobFault(resumeNoteText(ResumeNote::NotEnabled, queue, error));
            return;
        }
        // A job no longer held went on by itself meanwhile: nothing to tell.
        const JobStatus status = queryJob(queue, jobId, kCupsAnswerMs);
        if (!status.answered || status.jobState == IPP_JSTATE_HELD)
            PrintJobFault(resumeNoteText(ResumeNote::NotReleased, queue, error));
        return;
    }
    GivenUpJobId = jobId;
    const QString error = cancelJob(queue, jobId);
    if (error.isEmpty()) return;
    // Too late to give it up: the printer has printed it, and a reprint would be a second page.
    const JobStatus status = queryJob(queue, jobId, kCupsAnswerMs);
    if (status.jobState == IPP_JSTATE_COMPLETED)
        PrintJobFault(resumeNoteText(ResumeNote::AlreadyOut, queue, error));
}

bool TFrmMain::ConfirmPrintDespiteTrouble() {
    if (PrintedQueue.isEmpty() || PrintedJobId <= 0) return true;
    // An unanswered question goes on: the print's own questions of the service find out. The
    // watch's short bound keeps a hung service from doubling the attendant's wait.
    const JobStatus status = queryJob(PrintedQueue, PrintedJobId, PrintJobWatch::kQueryTimeoutMs);
    const QString question = pileUpQuestion(PrintedQueue, status);
    if (question.isEmpty()) return true;
    // The watch asks nothing more about the last job meanwhile: this question covers it.
    const bool asking = AskingAboutPrinter;
    AskingAboutPrinter = true;
    const bool confirmed = AskPrinterQuestion(kPrinterFault + question) == TFrmMessageBox::ResultOk;
    AskingAboutPrinter = asking;
    if (!confirmed) return false;
    if (status.printerState != IPP_PSTATE_STOPPED) return true;
    const QString error = enableQueue(PrintedQueue);
    if (error.isEmpty()) return true;
    PrintJobFault(resumeNoteText(ResumeNote::NotEnabled, PrintedQueue, error));
    return false;
}
