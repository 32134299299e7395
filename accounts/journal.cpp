/*
 * Keeps a kiosk's counted prints, their outcomes and the last supply levels of each queue in one
 * SQLite file, with flags for what has been sent. A Journal works through the single connection
 * db_, which openForKiosk or openExisting sets; while it is null the reading and marking methods
 * return nothing or false, and append throws. A print goes in through append, comes out through
 * unsent and is flagged by markSent; an outcome learned later takes the same path through
 * recordOutcome, unsentOutcomes and markOutcomesSent. The marking methods compare what was sent
 * with what is stored now, so a value that changed in between stays unsent. Changes to several
 * rows run in one transaction and are rolled back together on failure.
 */
#include "accounts/journal.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/errors.h"

namespace accounts {

namespace {

// Two connections share the file (the form's and the sender's); one waits for the other's
// short transaction rather than failing.
constexpr int kBusyTimeoutMs = 5000;

// Run at each opening by the kiosk, so every statement has to tolerate what already exists. That
// adds a missing table or index to an older journal, but a column added to a CREATE TABLE here
// does not reach a table that is already there. The index prints_unsent covers just the rows with
// sent = 0, so it stays small however long the journal grows.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS prints ("
    " seq INTEGER PRIMARY KEY,"
    " printed_at TEXT NOT NULL,"  // ISO 8601 local time with its offset
    " paper INTEGER NOT NULL,"
    " reprint_slot INTEGER NOT NULL,"
    " board_library INTEGER NOT NULL, board_index INTEGER NOT NULL,"
    " baby_library INTEGER NOT NULL, baby_index INTEGER NOT NULL,"
    " twins INTEGER NOT NULL,"
    " queue TEXT NOT NULL, job_id INTEGER NOT NULL,"
    " full_resolution INTEGER NOT NULL,"
    " outcome TEXT, outcome_at TEXT,"
    " sent INTEGER NOT NULL DEFAULT 0,"
    " outcome_sent INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS prints_unsent ON prints(seq) WHERE sent = 0;"
    "CREATE INDEX IF NOT EXISTS prints_job ON prints(queue, job_id);"
    "CREATE TABLE IF NOT EXISTS journal (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS supplies ("
    " queue TEXT NOT NULL, position INTEGER NOT NULL,"
    " name TEXT NOT NULL, type TEXT NOT NULL,"
    " level INTEGER NOT NULL, low_level INTEGER NOT NULL, reported_low INTEGER NOT NULL,"
    " learned_at TEXT NOT NULL, sent INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (queue, position));";

// rowAt reads these columns by position, 0 for seq to 13 for outcome_at; a change of order or a
// new column has to be made in both places.
const char* const kRowColumns =
    "seq, printed_at, paper, reprint_slot, board_library, board_index, baby_library, "
    "baby_index, twins, queue, job_id, full_resolution, outcome, outcome_at";

// A prepared statement that finalizes itself.
class SqliteStatement {
  public:
    // A failed prepare leaves s_ null, which ok() reports; the reason stays with the connection,
    // for sqlite3_errmsg. Finalizing a null statement does nothing.
    SqliteStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~SqliteStatement() { sqlite3_finalize(s_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    bool ok() const { return s_ != nullptr; }
    // Parameters are counted from 1, while the columns read by integer, text and isNull are
    // counted from 0.
    void bind(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    void bind(int i, const QString& v) {
        const QByteArray utf8 = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, since utf8 is gone when this
        // method returns. An empty string is stored as empty text, not NULL, so callers that want
        // NULL leave the parameter unbound.
        sqlite3_bind_text(s_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(s_); }
    // sqlite3_reset alone keeps the bound values. Without the clearing, a row with no outcome
    // would take over the outcome bound for the row before it in append and markSent.
    void reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    int64_t integer(int i) const { return sqlite3_column_int64(s_, i); }
    QString text(int i) const {
        // The text is asked for before its length, so that the length is that of the UTF-8 form.
        // The pointer lasts only until the next step or reset, hence the copy; NULL becomes a null
        // QString.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(s_, i)) : QString();
    }
    bool isNull(int i) const { return sqlite3_column_type(s_, i) == SQLITE_NULL; }

  private:
    sqlite3_stmt* s_ = nullptr;
};

// Expects a statement standing on a row selected with kRowColumns. A print with no outcome yet
// comes back with an empty outcome and an invalid outcomeAt.
PrintRecord rowAt(const SqliteStatement& s) {
    PrintRecord r;
    r.seq = s.integer(0);
    r.printedAt = QDateTime::fromString(s.text(1), Qt::ISODate);
    r.paper = int(s.integer(2));
    r.reprintSlot = int(s.integer(3));
    r.boardLibrary = int(s.integer(4));
    r.boardIndex = int(s.integer(5));
    r.babyLibrary = int(s.integer(6));
    r.babyIndex = int(s.integer(7));
    r.twins = s.integer(8) != 0;
    r.queue = s.text(9);
    r.jobId = int(s.integer(10));
    r.fullResolution = s.integer(11) != 0;
    r.outcome = s.text(12);
    if (!s.isNull(13)) r.outcomeAt = QDateTime::fromString(s.text(13), Qt::ISODate);
    return r;
}

QString fullPath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace

QString outcomeText(Outcome outcome, const QString& said) {
    switch (outcome) {
        case Outcome::Completed: return QStringLiteral("completed");
        case Outcome::Canceled: return QStringLiteral("canceled");
        case Outcome::Aborted: return QStringLiteral("aborted");
        case Outcome::Fault: break;
    }
    // With nothing said this is the bare prefix "fault: ", which outcomeOf uses to recognise a
    // fault whatever words follow it.
    return QStringLiteral("fault: ") + said;
}

// The three fixed words must match exactly, a fault by its prefix alone: "fault: paper jam" gives
// Fault, while "Completed" with a capital and an empty text give nothing.
std::optional<Outcome> outcomeOf(const QString& text) {
    for (const Outcome o : {Outcome::Completed, Outcome::Canceled, Outcome::Aborted})
        if (text == outcomeText(o)) return o;
    if (text.startsWith(outcomeText(Outcome::Fault))) return Outcome::Fault;
    return std::nullopt;
}

// Faults, empty texts and unrecognised words raise counted alone, and so appear in unknown().
// After 10 "completed", 2 "canceled", 1 "fault: jam" and 3 empty, counted is 16, printed 10,
// failed 2 and unknown() 4.
void OutcomeTotals::add(const QString& outcome, uint64_t count) {
    counted += count;
    const std::optional<Outcome> o = outcomeOf(outcome);
    if (o == Outcome::Completed) printed += count;
    if (o == Outcome::Canceled || o == Outcome::Aborted) failed += count;
}

void OutcomeTotals::add(const OutcomeTotals& other) {
    counted += other.counted;
    printed += other.printed;
    failed += other.failed;
}

QString isoTimeText(const QDateTime& time) {
    // Qt writes no offset for a plain local time, so the time is first turned into one with a
    // fixed offset, giving for example 2024-05-01T14:30:00+08:00. Reading that text back and
    // formatting it again gives the same text, to the whole second, which markSuppliesSent relies
    // on.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

Journal::~Journal() {
    close();
}

void Journal::close() {
    // sqlite3_close_v2 accepts a connection that still has live statements and frees it when the
    // last is finalized. openExisting needs this, as it closes while its probe is still in scope.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Journal::openDatabase(const QString& path, int flags) {
    close();
    // Set before the attempt, so that append can name the file even when opening it failed.
    path_ = path;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails: it holds the message and
        // still has to be closed. Without one, the result code alone supplies the text.
        error_ = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return false;
    }
    db_ = db;
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    return true;
}

bool Journal::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error_ = QString::fromUtf8(message ? message : sqlite3_errmsg(db_));
    sqlite3_free(message);
    return false;
}

// Ends the open transaction after a failed statement, keeping SQLite's word for the failure.
bool Journal::rollbackWithError() {
    // Read first, because the ROLLBACK replaces the connection's last error.
    error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    exec("ROLLBACK");
    return false;
}

// Checks twice: first that SQLite finds the file sound, then that it holds the tables of a
// journal. Just the first line of quick_check is kept, which is "ok" for a sound file and
// otherwise the first problem found.
QString Journal::integrity(const QString& path) {
    sqlite3* db = nullptr;
    // Read-only, and immutable=0: a journal with a WAL is read with its committed rows.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close_v2(db);
        return why;
    }
    QString result;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr) != SQLITE_OK) {
        result = QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        else
            result = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(s);
    if (result == QLatin1String("ok")) {
        sqlite3_stmt* t = nullptr;
        // Preparing is enough to show that both tables exist, so the query is never run. It
        // catches a sound database of another kind, and an empty file, which SQLite takes for an
        // empty database. The supplies table is not asked for: a journal without it passes, and
        // prepareSchema adds it.
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM prints, journal LIMIT 1", -1, &t,
                               nullptr) != SQLITE_OK)
            result =
                QStringLiteral("not a print journal: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(t);
    }
    sqlite3_close_v2(db);
    return result;
}

bool Journal::prepareSchema(const PaperTotals& outDatTotals) {
    // Both come before BEGIN because SQLite does not change to WAL inside a transaction. WAL mode
    // is remembered in the file, but synchronous belongs to the connection, so openExisting sets
    // it again for its own.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL")) return false;
    // Takes the write lock at once, so no other connection can write between the look for
    // first_seq and the inserts below.
    if (!exec("BEGIN IMMEDIATE")) return false;
    if (!exec(kSchema)) {
        exec("ROLLBACK");
        return false;
    }
    // The first sequence number and out.dat's totals, written once when the journal is made.
    SqliteStatement has(db_, "SELECT count(*) FROM journal WHERE key = 'first_seq'");
    if (!has.ok() || has.step() != SQLITE_ROW) {
        return rollbackWithError();
    }
    // The key first_seq marks a journal whose starting values are written. On later openings this
    // block is skipped and outDatTotals goes unused, so the baseline stays as it was when the
    // journal was made.
    if (has.integer(0) == 0) {
        const bool fresh = outDatTotals == PaperTotals{};
        // Totals of 0, 0, 0 give 1. Totals of 120, 0, 4 give the present second, say 1700000000,
        // and the prints then count on from there: 1700000000, 1700000001 and so on.
        const int64_t first = fresh ? 1 : QDateTime::currentSecsSinceEpoch();
        SqliteStatement put(db_, "INSERT INTO journal (key, value) VALUES (?, ?)");
        const std::pair<const char*, int64_t> values[] = {
            {"first_seq", first},
            {"created_at", QDateTime::currentSecsSinceEpoch()},
            {"baseline_a6", int64_t(outDatTotals[0])},
            {"baseline_a5", int64_t(outDatTotals[1])},
            {"baseline_a4", int64_t(outDatTotals[2])},
        };
        for (const auto& [key, value] : values) {
            put.bind(1, QString::fromLatin1(key));
            put.bind(2, value);
            if (put.step() != SQLITE_DONE) {
                return rollbackWithError();
            }
            put.reset();
        }
    }
    return exec("COMMIT");
}

// The check comes before the file is opened for writing, so a damaged file can be renamed first
// and the opening below then makes a new one under the old name. On Failed the connection is
// closed and error() is kept, so isOpen() is false and a later append throws.
Journal::Opened Journal::openForKiosk(const QString& path, const PaperTotals& outDatTotals) {
    setAside_.clear();
    // Asked before opening, since opening with SQLITE_OPEN_CREATE makes the file.
    const bool existed = QFileInfo::exists(path);
    Opened opened = existed ? Opened::Existing : Opened::Created;
    if (existed && integrity(path) != QLatin1String("ok")) {
        // Kept for the owner; the kiosk goes on with a new journal.
        const QFileInfo info(path);
        // The new name is in the same folder, for example prints-damaged-20240501-143000.db.
        // QFile::rename does not overwrite, so a file already under that name is kept and the
        // result is Failed.
        setAside_ = info.dir().filePath(
            QStringLiteral("prints-damaged-%1.db")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        if (!QFile::rename(path, setAside_)) {
            error_ = QStringLiteral("cannot set the damaged %1 aside").arg(fullPath(path));
            setAside_.clear();
            return Opened::Failed;
        }
        // SQLite finds these two files by the database's name. The WAL may hold committed rows not
        // yet in the main file, so it has to follow the damaged journal, and left behind it would
        // lie beside a new database it does not belong to.
        for (const char* suffix : {"-wal", "-shm"})
            if (QFile::exists(path + QLatin1String(suffix)))
                QFile::rename(path + QLatin1String(suffix), setAside_ + QLatin1String(suffix));
        opened = Opened::ReplacedDamaged;
    }
    if (!openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX) ||
        !prepareSchema(outDatTotals)) {
        close();
        return Opened::Failed;
    }
    return opened;
}

bool Journal::openExisting(const QString& path, bool readOnly) {
    if (!QFileInfo(path).isFile()) {
        error_ = QStringLiteral("%1 is missing").arg(fullPath(path));
        return false;
    }
    // Without SQLITE_OPEN_CREATE, SQLite refuses a file that vanished after the check above rather
    // than making an empty one.
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    if (!openDatabase(path, flags)) return false;
    if (!readOnly && !exec("PRAGMA synchronous=FULL")) {
        close();
        return false;
    }
    // SQLite reads little of a file on opening it, so success so far does not show that it is a
    // database at all. Counting the rows makes it read the file and shows that the table prints is
    // there.
    SqliteStatement probe(db_, "SELECT count(*) FROM prints");
    if (!probe.ok() || probe.step() != SQLITE_ROW) {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        close();
        return false;
    }
    return true;
}

void Journal::append(std::vector<PrintRecord>& rows) {
    if (rows.empty()) return;
    // Ends by throwing, so the code after a call to it runs only when the step before succeeded.
    // Rows numbered before the failure go back to seq 0, as their numbers were never committed and
    // the next append gives them new ones.
    auto refuse = [&](const QString& why) {
        if (db_) exec("ROLLBACK");
        for (PrintRecord& r : rows) r.seq = 0;
        throw KioskError(QStringLiteral("无法写入打印记录 %1，请检查磁盘空间和文件夹权限；"
                                        "打印数量已保留，下次打印时一并写入。(%2)")
                             .arg(fullPath(path_), why));
    };
    if (!db_) refuse(error_.isEmpty() ? QStringLiteral("not open") : error_);
    if (!exec("BEGIN IMMEDIATE")) refuse(error_);
    int64_t next = 0;
    {
        // On an empty table max(seq) + 1 is NULL, so the number comes from first_seq, or is 1 if
        // that key is missing. With 41 as the highest seq the next is 42, and three rows then get
        // 42, 43 and 44. Reading it inside the write transaction keeps another connection from
        // taking the same number.
        SqliteStatement last(db_,
                             "SELECT coalesce(max(seq) + 1, (SELECT value FROM journal WHERE key = "
                             "'first_seq'), 1) FROM prints");
        if (!last.ok() || last.step() != SQLITE_ROW) refuse(QString::fromUtf8(sqlite3_errmsg(db_)));
        next = last.integer(0);
    }
    {
        SqliteStatement put(
            db_,
            "INSERT INTO prints (seq, printed_at, paper, reprint_slot, board_library, "
            "board_index, baby_library, baby_index, twins, queue, job_id, "
            "full_resolution, outcome, outcome_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        if (!put.ok()) refuse(QString::fromUtf8(sqlite3_errmsg(db_)));
        for (PrintRecord& r : rows) {
            r.seq = next++;
            put.bind(1, r.seq);
            put.bind(2, isoTimeText(r.printedAt));
            put.bind(3, r.paper);
            put.bind(4, r.reprintSlot);
            put.bind(5, r.boardLibrary);
            put.bind(6, r.boardIndex);
            put.bind(7, r.babyLibrary);
            put.bind(8, r.babyIndex);
            put.bind(9, r.twins ? 1 : 0);
            put.bind(10, r.queue);
            put.bind(11, r.jobId);
            put.bind(12, r.fullResolution ? 1 : 0);
            // Left unbound, both columns are NULL, which unsentOutcomes passes over. An outcome
            // learned while the row was still waiting to be written goes in with it here.
            if (!r.outcome.isEmpty()) {
                put.bind(13, r.outcome);
                put.bind(14, isoTimeText(r.outcomeAt));
            }
            if (put.step() != SQLITE_DONE) refuse(QString::fromUtf8(sqlite3_errmsg(db_)));
            put.reset();
        }
    }
    if (!exec("COMMIT")) refuse(error_);
}

// Job numbers can repeat within a queue, so the highest seq decides. A later outcome replaces an
// earlier one, such as "completed" after a fault, and clearing outcome_sent makes it due for
// sending again. With no matching row the inner query gives NULL, nothing changes, and the result
// is false.
bool Journal::recordOutcome(const QString& queue, int jobId, const QString& outcome,
                            const QDateTime& at) {
    if (!db_) return false;
    SqliteStatement s(db_,
                      "UPDATE prints SET outcome = ?, outcome_at = ?, outcome_sent = 0 WHERE seq = "
                      "(SELECT max(seq) FROM prints WHERE queue = ? AND job_id = ?)");
    if (!s.ok()) return false;
    s.bind(1, outcome);
    s.bind(2, isoTimeText(at));
    s.bind(3, queue);
    s.bind(4, jobId);
    return s.step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

// Gives at most limit rows and changes no flags, so the same rows come back until markSent has
// flagged them. An empty result can also mean that the journal is closed or could not be read.
std::vector<PrintRecord> Journal::unsent(int limit) {
    std::vector<PrintRecord> rows;
    if (!db_) return rows;
    const QByteArray sql =
        QByteArray("SELECT ") + kRowColumns + " FROM prints WHERE sent = 0 ORDER BY seq LIMIT ?";
    SqliteStatement s(db_, sql.constData());
    if (!s.ok()) return rows;
    s.bind(1, limit);
    while (s.step() == SQLITE_ROW) rows.push_back(rowAt(s));
    return rows;
}

// Asks for sent = 1 because a row not yet sent carries its outcome along when unsent returns it.
std::vector<PrintRecord> Journal::unsentOutcomes(int limit) {
    std::vector<PrintRecord> rows;
    if (!db_) return rows;
    const QByteArray sql =
        QByteArray("SELECT ") + kRowColumns +
        " FROM prints WHERE sent = 1 AND outcome IS NOT NULL AND outcome_sent = 0 "
        "ORDER BY seq LIMIT ?";
    SqliteStatement s(db_, sql.constData());
    if (!s.ok()) return rows;
    s.bind(1, limit);
    while (s.step() == SQLITE_ROW) rows.push_back(rowAt(s));
    return rows;
}

// The rows must still hold the outcome they were sent with. Sent without one while "completed" was
// stored meanwhile, a row gets outcome_sent = 0, and unsentOutcomes returns it next. Sent with
// "completed" and still so, it gets 1. IS is used because, unlike =, it gives true or false for
// NULL too.
bool Journal::markSent(const std::vector<PrintRecord>& rows) {
    if (!db_ || !exec("BEGIN IMMEDIATE")) return false;
    // A row whose outcome went with it needs no second sending of that outcome; an outcome
    // learned meanwhile (another value) is still to be sent.
    SqliteStatement s(db_,
                      "UPDATE prints SET sent = 1, outcome_sent = (outcome IS NOT NULL AND "
                      "outcome IS ?) WHERE seq = ?");
    for (const PrintRecord& r : rows) {
        if (!r.outcome.isEmpty()) s.bind(1, r.outcome);  // unbound: NULL
        s.bind(2, r.seq);
        if (!s.ok() || s.step() != SQLITE_DONE) {
            return rollbackWithError();
        }
        s.reset();
    }
    return exec("COMMIT");
}

bool Journal::markOutcomesSent(const std::vector<PrintRecord>& rows) {
    if (!db_ || !exec("BEGIN IMMEDIATE")) return false;
    // If "fault: jam" was sent and "completed" has since replaced it, no row matches and the new
    // outcome stays due. A row that matches nothing is not a failure.
    SqliteStatement s(db_, "UPDATE prints SET outcome_sent = 1 WHERE seq = ? AND outcome = ?");
    for (const PrintRecord& r : rows) {
        s.bind(1, r.seq);
        s.bind(2, r.outcome);
        if (!s.ok() || s.step() != SQLITE_DONE) {
            return rollbackWithError();
        }
        s.reset();
    }
    return exec("COMMIT");
}

// Deletes before inserting, because a shorter list would otherwise leave old rows behind: after
// four supplies at positions 0 to 3, a list of three fills just 0 to 2. Within one transaction no
// other connection sees the queue half replaced. The new rows start with sent = 0, even when the
// levels are the same as before.
bool Journal::recordSupplies(const QString& queue, const QList<SupplyLevel>& supplies,
                             const QDateTime& at) {
    if (!db_ || !exec("BEGIN IMMEDIATE")) return false;
    {
        SqliteStatement drop(db_, "DELETE FROM supplies WHERE queue = ?");
        if (!drop.ok()) return rollbackWithError();
        drop.bind(1, queue);
        if (drop.step() != SQLITE_DONE) return rollbackWithError();
    }
    SqliteStatement put(db_,
                        "INSERT INTO supplies (queue, position, name, type, level, low_level, "
                        "reported_low, learned_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (!put.ok()) return rollbackWithError();
    for (qsizetype i = 0; i < supplies.size(); ++i) {
        const SupplyLevel& s = supplies[i];
        put.bind(1, queue);
        put.bind(2, int64_t(i));
        put.bind(3, s.name);
        put.bind(4, s.type);
        put.bind(5, s.level);
        put.bind(6, s.lowLevel);
        put.bind(7, s.reportedLow ? 1 : 0);
        // All rows of a queue get the same time: readSupplies takes it from the first row, and
        // markSuppliesSent finds the whole queue by it.
        put.bind(8, isoTimeText(at));
        if (put.step() != SQLITE_DONE) return rollbackWithError();
        put.reset();
    }
    return exec("COMMIT");
}

std::vector<QueueSupplies> Journal::supplies() {
    return readSupplies(false);
}

std::vector<QueueSupplies> Journal::unsentSupplies() {
    return readSupplies(true);
}

bool Journal::markSuppliesSent(const std::vector<QueueSupplies>& queues) {
    if (!db_ || !exec("BEGIN IMMEDIATE")) return false;
    // Levels heard again meanwhile (another time) are still to be sent.
    SqliteStatement s(db_, "UPDATE supplies SET sent = 1 WHERE queue = ? AND learned_at = ?");
    for (const QueueSupplies& q : queues) {
        s.bind(1, q.queue);
        s.bind(2, isoTimeText(q.learnedAt));
        if (!s.ok() || s.step() != SQLITE_DONE) {
            return rollbackWithError();
        }
        s.reset();
    }
    return exec("COMMIT");
}

// Starts a new group whenever the queue's name changes, which works only because the rows come
// ordered by queue. A queue whose last list was empty has no rows and so does not appear.
std::vector<QueueSupplies> Journal::readSupplies(bool unsentOnly) {
    std::vector<QueueSupplies> queues;
    if (!db_) return queues;
    SqliteStatement s(db_, unsentOnly
                               ? "SELECT queue, name, type, level, low_level, reported_low, "
                                 "learned_at FROM supplies WHERE sent = 0 ORDER BY queue, position"
                               : "SELECT queue, name, type, level, low_level, reported_low, "
                                 "learned_at FROM supplies ORDER BY queue, position");
    if (!s.ok()) return queues;  // a journal of before the table
    while (s.step() == SQLITE_ROW) {
        if (queues.empty() || queues.back().queue != s.text(0))
            queues.push_back({s.text(0), QDateTime::fromString(s.text(6), Qt::ISODate), {}});
        SupplyLevel level;
        level.name = s.text(1);
        level.type = s.text(2);
        level.level = int(s.integer(3));
        level.lowLevel = int(s.integer(4));
        level.reportedLow = s.integer(5) != 0;
        queues.back().supplies << level;
    }
    return queues;
}

std::optional<JournalSummary> Journal::summary() {
    if (!db_) return std::nullopt;
    JournalSummary sum;
    {
        SqliteStatement s(db_, "SELECT paper, count(*) FROM prints GROUP BY paper");
        if (!s.ok()) return std::nullopt;
        int rc = 0;
        while ((rc = s.step()) == SQLITE_ROW) {
            const int64_t paper = s.integer(0);
            // Papers 1 to 3 go to places 0 to 2; a row with another number counts in rows alone.
            // Five rows of paper 1 and two of paper 3 give printed 5, 0, 2 and rows 7.
            if (paper >= 1 && paper <= 3) sum.printed[size_t(paper - 1)] = uint64_t(s.integer(1));
            sum.rows += s.integer(1);
        }
        // Tells the end of the rows from a read that broke off, whose partial counts would
        // otherwise pass for complete ones.
        if (rc != SQLITE_DONE) return std::nullopt;
    }
    {
        // Prints without an outcome form one group per paper, read as an empty text. Each
        // different fault text forms its own group, and add sums them.
        SqliteStatement s(db_, "SELECT paper, outcome, count(*) FROM prints GROUP BY 1, 2");
        if (!s.ok()) return std::nullopt;
        while (s.step() == SQLITE_ROW) {
            const int64_t paper = s.integer(0);
            if (paper >= 1 && paper <= 3)
                sum.outcomes[size_t(paper - 1)].add(s.text(1), uint64_t(s.integer(2)));
        }
    }
    {
        SqliteStatement s(db_, "SELECT key, value FROM journal WHERE key LIKE 'baseline_%'");
        if (!s.ok()) return std::nullopt;
        while (s.step() == SQLITE_ROW) {
            const QString key = s.text(0);
            // In LIKE the underscore stands for any one character, so the exact comparison here
            // decides; another key gives -1 and is passed over.
            const int p = key == QLatin1String("baseline_a6")   ? 0
                          : key == QLatin1String("baseline_a5") ? 1
                          : key == QLatin1String("baseline_a4") ? 2
                                                                : -1;
            if (p >= 0) sum.baseline[size_t(p)] = uint64_t(s.integer(1));
        }
    }
    {
        // The first two counts use the same conditions as unsent and unsentOutcomes, so a print
        // waiting with its outcome is counted once, under unsent. The oldest is the one with the
        // lowest seq; with nothing waiting it is NULL and oldestUnsent stays empty.
        SqliteStatement s(
            db_,
            "SELECT (SELECT count(*) FROM prints WHERE sent = 0),"
            " (SELECT count(*) FROM prints WHERE sent = 1 AND outcome IS NOT NULL AND "
            "outcome_sent = 0),"
            " (SELECT printed_at FROM prints WHERE sent = 0 ORDER BY seq LIMIT 1)");
        if (!s.ok() || s.step() != SQLITE_ROW) return std::nullopt;
        sum.unsent = s.integer(0);
        sum.outcomesUnsent = s.integer(1);
        if (!s.isNull(2)) sum.oldestUnsent = QDateTime::fromString(s.text(2), Qt::ISODate);
    }
    return sum;
}

}  // namespace accounts
