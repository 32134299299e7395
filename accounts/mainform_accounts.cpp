// The main form's side of the print journal (prints.db) and of the accounts server.
#include "accounts/journal.h"
#include "accounts/sender.h"
#include "accounts/server.h"
#include "app/mainform.h"
#include "platform/logging.h"
#include "platform/settings.h"
#include "printing/stats.h"

// Never stops the kiosk: a damaged journal is set aside for the owner and a new one made; when
// none can be made, each print says so when it tries to write its row. What becomes of the
// journal and the server is said on standard error only; `velmora-tool check` reports it.
void TFrmMain::OpenJournal() {
    const QString path = ProgramDir + accounts::kJournalFileName;
    accounts::PaperTotals totals{};
    for (int p = 1; p <= 3; ++p) totals[size_t(p - 1)] = stats::Total(StatsImage, p);
    PrintJournal = std::make_unique<accounts::Journal>();
    switch (PrintJournal->openForKiosk(path, totals)) {
        case accounts::Journal::Opened::Existing:
        case accounts::Journal::Opened::Created: break;
        case accounts::Journal::Opened::ReplacedDamaged:
            qCWarning(lcAccounts, "%s was damaged; kept as %s, a new journal started",
                      qPrintable(path), qPrintable(PrintJournal->setAsidePath()));
            break;
        case accounts::Journal::Opened::Failed:
            qCWarning(lcAccounts, "no print journal: %s", qPrintable(PrintJournal->error()));
            break;
    }

    // The notice of the supplies last heard, until the next print tells them again.
    std::optional<accounts::QueueSupplies> latest;
    for (accounts::QueueSupplies& queue : PrintJournal->supplies())
        if (!latest || queue.learnedAt > latest->learnedAt) latest = std::move(queue);
    if (latest) NoteSupplies(latest->queue, latest->supplies, false);

    const accounts::AccountsSettings settings =
        accounts::accountsSettings(KioskSettings::load(ProgramDir));
    if (!settings.refused.isEmpty())
        qCWarning(lcAccounts, "nothing sent to the accounts server: %s",
                  qPrintable(settings.refused));
    if (!settings.sending() || !PrintJournal->isOpen()) return;
    accounts::SenderOptions options;
    options.journalPath = path;
    options.server = settings.server;
    options.kiosk = settings.kiosk;
    AccountsSending = std::make_unique<accounts::AccountsSender>(std::move(options));
}

// A recalled baby keeps the index its first print gave it, whatever the library's index has
// done since; a baby from the library is named by the library's index.
int32_t TFrmMain::ResultBabyIndex() {
    return RecalledBabyIndex.value_or(*ChosenBabyLibrary().index);
}

void TFrmMain::JournalPrint() {
    accounts::PrintRecord r;
    r.printedAt = QDateTime::currentDateTime();
    r.paper = PrintedPaper;
    r.reprintSlot = ReprintSlot;
    const RunInputs inputs = Inputs();
    r.boardLibrary = inputs.boardLibrary();
    r.boardIndex = *ChosenBoardLibrary().index;
    r.babyLibrary = inputs.babyLibrary();
    r.babyIndex = ResultBabyIndex();
    r.twins = inputs.Testtwins;
    r.queue = PrintedQueue;
    r.jobId = PrintedJobId;
    r.fullResolution = PrintedFullResolution;
    JournalPending.push_back(std::move(r));
}

void TFrmMain::SaveJournal() {
    if (JournalPending.empty() || !PrintJournal) return;
    PrintJournal->append(JournalPending);  // throws, keeping the rows, when it cannot
    JournalPending.clear();
    if (AccountsSending) AccountsSending->wake();
}

void TFrmMain::JournalOutcome(const QString& queue, int jobId, const QString& outcome) {
    const QDateTime now = QDateTime::currentDateTime();
    for (accounts::PrintRecord& r : JournalPending)
        if (r.queue == queue && r.jobId == jobId) {
            r.outcome = outcome;
            r.outcomeAt = now;
            return;
        }
    if (PrintJournal && PrintJournal->recordOutcome(queue, jobId, outcome, now) && AccountsSending)
        AccountsSending->wake();
}
