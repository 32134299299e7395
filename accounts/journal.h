#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QList>
#include <QString>

#include "printing/supplies.h"  // the value only: the rules on it are the printing core's

struct sqlite3;

// prints.db beside out.dat: one row for every print the kiosk counted, with what the owner of
// a chain asks about it later, and whether it has reached the accounts server. SQLite in WAL
// mode with synchronous commits, so a row the kiosk wrote survives a kill or a power cut.
//
// Sequence numbers only grow. A journal made where none was starts at 1 on a kiosk that has
// counted nothing yet; otherwise (the first journal of a kiosk that already counted, or a new
// one after the old was lost or set aside) at the Unix time in seconds of its making: a kiosk
// prints far less than once a second, so a new journal never gives a number an earlier one of
// the same kiosk gave, and the server's key (kiosk, seq) stays unique.
namespace accounts {

const QString kJournalFileName = QStringLiteral("prints.db");

struct PrintRecord {
    int64_t seq = 0;      // given by the journal when the row is written
    QDateTime printedAt;  // local time; its UTC offset is kept with it
    int paper = 0;        // 1 A6, 2 A5, 3 A4
    // 0: a new result; else the archive slot it was recalled from, counted 1..10 (slot 1 is
    // back/'s files camera1_0.bmp ..., slot 10 camera1_9.bmp ...).
    int reprintSlot = 0;
    // A reprint names the board and baby of the print it repeats; baby index -1: a reprint of
    // a slot archived before the archive kept the baby's index.
    int boardLibrary = 0, boardIndex = 0, babyLibrary = 0, babyIndex = 0;
    bool twins = false;
    QString queue;  // the print queue, or the PDF folder's target name
    int jobId = 0;  // 0 when the target gives no job
    bool fullResolution = false;
    QString outcome;  // empty while unknown; else outcomeText's words
    QDateTime outcomeAt;
};

// How a counted print's job ended, as far as the kiosk learned it.
enum class Outcome {
    Completed,  // the queue printed it
    Canceled,   // canceled, at the printer or by anyone
    Aborted,    // aborted by the print service
    Fault,      // trouble kept it from coming out when it was learned (the last word so far)
};

// The journal's and the accounts server's words for an outcome: "completed", "canceled",
// "aborted", and "fault: " with what the print service said of the fault.
QString outcomeText(Outcome outcome, const QString& said = QString());
// The outcome a text of outcomeText names; nothing for an empty text (none learned yet) or
// words the kiosk never writes.
std::optional<Outcome> outcomeOf(const QString& text);

// What became of counted prints: every print is counted when the queue accepts it, and the
// journal's outcome tells whether its page came out.
struct OutcomeTotals {
    uint64_t counted = 0;
    uint64_t printed = 0;  // completed
    uint64_t failed = 0;   // canceled or aborted: no page
    // Neither known: no outcome learned (a PDF file, a job not followed to its end), or
    // trouble was the last word.
    uint64_t unknown() const { return counted - printed - failed; }
    // Adds count prints whose outcome is the text outcome.
    void add(const QString& outcome, uint64_t count = 1);
    void add(const OutcomeTotals& other);
};

// A time as the journal and the server take it: ISO 8601 with its UTC offset.
QString isoTimeText(const QDateTime& time);

// Totals per paper (A6, A5, A4).
using PaperTotals = std::array<uint64_t, 3>;

// The supplies a queue told last (printing/supplies.h), and when the kiosk heard them.
struct QueueSupplies {
    QString queue;
    QDateTime learnedAt;
    QList<SupplyLevel> supplies;
};

// What the journal holds, for `velmora-tool check`.
struct JournalSummary {
    PaperTotals printed{};                    // rows per paper
    std::array<OutcomeTotals, 3> outcomes{};  // per paper
    PaperTotals baseline{};                   // out.dat's totals when the journal was made
    int64_t rows = 0, unsent = 0, outcomesUnsent = 0;
    std::optional<QDateTime> oldestUnsent;
};

class Journal {
  public:
    enum class Opened {
        Existing,         // the journal was there and is sound
        Created,          // there was none: a new one
        ReplacedDamaged,  // the file was damaged: set aside under setAsidePath(), a new one made
        Failed,           // no journal could be opened or made; error() says why
    };

    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens path for the kiosk, making it (and setting a damaged one aside) as needed.
    // outDatTotals are out.dat's totals, kept with a new journal so the two can be compared.
    Opened openForKiosk(const QString& path, const PaperTotals& outDatTotals);
    // Opens an existing journal to read or mark rows (the sender, the tools); false when it is
    // missing or damaged, with error() set. Never creates or repairs.
    bool openExisting(const QString& path, bool readOnly);

    bool isOpen() const { return db_ != nullptr; }
    const QString& error() const { return error_; }
    const QString& setAsidePath() const { return setAside_; }

    // Writes the rows in one transaction and gives each its seq. Throws KioskError with the
    // attendant's text naming the file when the journal cannot take them; then none is written
    // and the rows keep seq 0.
    void append(std::vector<PrintRecord>& rows);

    // The job's outcome on its latest row of that queue and job; false when no row matched or
    // the journal could not be written (the outcome is then only lost, never a count).
    bool recordOutcome(const QString& queue, int jobId, const QString& outcome,
                       const QDateTime& at);

    // Rows not yet on the server, oldest first; and the outcomes learned after their row went.
    std::vector<PrintRecord> unsent(int limit);
    std::vector<PrintRecord> unsentOutcomes(int limit);
    // After the server committed them. False with error() when the journal could not be written:
    // the rows are then sent again, which the server's key turns into nothing.
    bool markSent(const std::vector<PrintRecord>& rows);
    bool markOutcomesSent(const std::vector<PrintRecord>& rows);

    // The supplies queue told at at, in place of those it told before; false when the journal
    // could not be written (the levels are then only not kept).
    bool recordSupplies(const QString& queue, const QList<SupplyLevel>& supplies,
                        const QDateTime& at);
    // Every queue's last supplies, by queue name; none from a journal made before the kiosk
    // kept them.
    std::vector<QueueSupplies> supplies();
    // Those not yet on the accounts server, and after the server committed them.
    std::vector<QueueSupplies> unsentSupplies();
    bool markSuppliesSent(const std::vector<QueueSupplies>& queues);

    std::optional<JournalSummary> summary();

    // A read-only look for the tools: "ok", or SQLite's word for what is wrong.
    static QString integrity(const QString& path);

  private:
    bool openDatabase(const QString& path, int flags);
    bool exec(const char* sql);
    bool rollbackWithError();
    bool prepareSchema(const PaperTotals& outDatTotals);
    std::vector<QueueSupplies> readSupplies(bool unsentOnly);
    void close();

    sqlite3* db_ = nullptr;
    QString path_, error_, setAside_;
};

}  // namespace accounts
