/*
 * Talks to PostgreSQL through libpq: checks the connection string, holds one bounded connection,
 * turns journal records into multi-row inserts and turns query rows back into structs. The send
 * functions build statements with their parameters and hand them to sendInTransaction(), which
 * runs on exec() and query(); the reading functions use query() directly. A failed call on the
 * connection leaves its text in error_. One thread at a time may use a connection, except for
 * cancel(), which cancelLock_ keeps apart from disconnect(). The column lists, the parameter order
 * and createTables() must change together.
 */
#include "accounts/server.h"

#include <libpq-fe.h>

#include "platform/settings.h"

namespace accounts {

namespace {

// A name without "=" and not an address is a service of the owner's service file.
QString connectionString(const QString& server) {
    QString s = server.trimmed();
    if (s.contains(QLatin1Char('=')) || s.startsWith(QLatin1String("postgresql://")) ||
        s.startsWith(QLatin1String("postgres://")))
        return s;
    // For example, "shop" becomes "service=shop", while "host=db dbname=shop" was returned as it
    // stands.
    return QStringLiteral("service=") + s;
}

// Must be called before PQfinish(), since the message belongs to the connection. libpq ends its
// messages with a newline, hence the trim; it gives a null connection only when memory runs out.
QString pqError(pg_conn* conn) {
    return conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed()
                : QStringLiteral("no connection");
}

// The print rows, one text parameter each column.
constexpr int kPrintColumns = 14;
// The columns stand in the order in which sendPrints() adds its parameters, and their number is
// kPrintColumns. received_at is left out, so the server fills it from its own clock.
const char* const kPrintInsert =
    "INSERT INTO velmora_prints (kiosk, seq, printed_at, utc_offset_minutes, paper, "
    "reprint_slot, board_library, board_index, baby_library, baby_index, twins, queue, job_id, "
    "full_resolution) VALUES ";
constexpr int kOutcomeColumns = 4;
const char* const kOutcomeInsert =
    "INSERT INTO velmora_print_outcomes (kiosk, seq, outcome, learned_at) VALUES ";
constexpr int kSupplyColumns = 9;
// The order is that of sendSupplies(), nine parameters a row. A column added here needs its place
// there and in kSupplyColumns too.
const char* const kSupplyInsert =
    "INSERT INTO velmora_supplies (kiosk, queue, position, name, type, level, low_level, "
    "reported_low, learned_at) VALUES ";
// Without a conflict target: naming one needs SELECT on its columns, which a kiosk that may
// only insert does not have. Each table's key is its only unique rule ((kiosk, seq) for a
// print, with learned_at for an outcome and with queue, learned_at and position for a
// supply), so this skips exactly the rows the server holds already.
const char* const kSkipKnown = " ON CONFLICT DO NOTHING";

// Numbers run on across the rows: 2 rows of 3 columns give "($1,$2,$3),($4,$5,$6)". PostgreSQL
// takes at most 65535 parameters in a statement; the default batch of 500 prints uses 7000, and
// 4681 prints would be the most that fit.
QString placeholders(int rows, int columns) {
    QString text;
    int n = 1;
    for (int r = 0; r < rows; ++r) {
        text += r ? QStringLiteral(",(") : QStringLiteral("(");
        for (int c = 0; c < columns; ++c)
            text += (c ? QStringLiteral(",$") : QStringLiteral("$")) + QString::number(n++);
        text += QLatin1Char(')');
    }
    return text;
}

// params must hold one entry for each numbered placeholder in sql, in order.
struct ServerStatement {
    QString sql;
    std::vector<QString> params;
};

// All statements take effect together or not at all. A query() result is tested only for being
// present, so an insert that returns no rows counts as success. The hook lets a caller act on
// either side of the commit, and may be empty.
bool sendInTransaction(ServerConnection& connection, const std::vector<ServerStatement>& statements,
                       const std::function<void(SendStage)>& hook) {
    if (!connection.exec(QStringLiteral("BEGIN"))) return false;
    for (const ServerStatement& s : statements)
        if (!connection.query(s.sql, s.params)) {
            // exec() writes error_ only when it fails, so after a rollback that works the caller
            // still reads why the insert failed.
            connection.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    if (hook) hook(SendStage::BeforeCommit);
    // If the connection drops here, the commit may have taken effect although no reply came.
    // Sending the same rows again is harmless, because kSkipKnown drops those already stored.
    if (!connection.exec(QStringLiteral("COMMIT"))) return false;
    if (hook) hook(SendStage::AfterCommit);
    return true;
}

}  // namespace

AccountsSettings accountsSettings(const KioskSettings& config) {
    AccountsSettings s;
    s.server = config.accountsServer;
    s.kiosk = config.accountsKiosk;
    // An empty server is no problem to report: refused stays empty, and sending() is false because
    // of the server alone.
    if (!s.server.isEmpty())
        if (const std::optional<QString> problem = serverProblem(s.server))
            s.refused = QStringLiteral("[Accounts] Server=: ") + *problem;
    return s;
}

std::optional<QString> serverProblem(const QString& server) {
    char* message = nullptr;
    // Only parses, in either the key=value or the address form, and contacts nobody. Values come
    // from the string itself and not from the service file or ~/.pgpass, so a password kept there
    // does not count as a problem below.
    PQconninfoOption* options =
        PQconninfoParse(connectionString(server).toUtf8().constData(), &message);
    if (!options) {
        QString why =
            message ? QString::fromUtf8(message).trimmed() : QStringLiteral("out of memory");
        PQfreemem(message);
        return QStringLiteral("not a connection string libpq reads: ") + why;
    }
    std::optional<QString> problem;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            problem = QStringLiteral(
                "the connection string holds a password, which is never written there: remove "
                "it and put it in ~/.pgpass or the service file of the user who connects (see "
                "README)");
    PQconninfoFree(options);
    return problem;
}

ServerConnection::~ServerConnection() {
    disconnect();
}

bool ServerConnection::connect(const QString& server, const CallBounds& bounds) {
    // Lets a caller connect again without cleaning up first; the old connection and its cancel
    // object would leak otherwise.
    disconnect();
    if (const std::optional<QString> problem = serverProblem(server)) {
        error_ = *problem;
        return false;
    }
    const QByteArray dbname = connectionString(server).toUtf8();
    const QByteArray timeout = QByteArray::number(bounds.connectTimeoutS);
    // In milliseconds, while connect_timeout is in seconds. The default 10000 gives 15000, so on a
    // working network the server's own statement timeout comes first and its error can be read.
    const QByteArray tcpTimeout = QByteArray::number(bounds.statementTimeoutMs + 5000);
    // The string's own values come first; the bounds after it override any of its own.
    const char* keywords[] = {"dbname",          "connect_timeout",  "tcp_user_timeout",
                              "keepalives_idle", "application_name", nullptr};
    const char* values[] = {
        dbname.constData(), timeout.constData(), tcpTimeout.constData(), "10", "velmora", nullptr};
    // The final 1 makes libpq expand dbname as a whole connection string, with later keywords
    // winning over what it contains. Both arrays run in step up to their nullptr, and the byte
    // arrays they point into must outlive this call.
    pg_conn* conn = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        error_ = pqError(conn);
        // A connection that failed still has to be freed. PQfinish() accepts null as well.
        PQfinish(conn);
        return false;
    }
    // The server's notices ("skipping", "already exists") are nobody's business here.
    const auto ignoreNotice = [](void*, const char*) {};
    PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    {
        // Both pointers appear together under the lock, so cancel() finds either nothing or a
        // complete pair. Until then it has no effect, and only the connect timeout ends an
        // attempt.
        const std::lock_guard<std::mutex> lock(cancelLock_);
        conn_ = conn;
        cancel_ = PQgetCancel(conn_);
    }
    // Comes after conn_ is set because exec() needs it. A connection that refuses the limit is
    // dropped, as its statements would have no bound on the server; disconnect() leaves error_
    // alone, so the reason survives.
    if (!exec(QStringLiteral("SET statement_timeout = %1").arg(bounds.statementTimeoutMs))) {
        disconnect();
        return false;
    }
    return true;
}

bool ServerConnection::connected() const {
    // This is the state libpq last saw, with no traffic to the server: a network that has since
    // gone shows only when the next statement fails.
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

void ServerConnection::disconnect() {
    // Held so that cancel_ is not freed while another thread is inside PQcancel(). Calling this
    // twice is fine, since both pointers are null afterwards; the server rolls back a transaction
    // left open.
    const std::lock_guard<std::mutex> lock(cancelLock_);
    if (cancel_) PQfreeCancel(cancel_);
    cancel_ = nullptr;
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
}

// Works through the cancel object because libpq does not allow two threads to use one connection
// at once. The request travels on a connection of its own, and the cancelled statement then fails
// in the thread that runs it. With nothing connected it does nothing.
void ServerConnection::cancel() {
    const std::lock_guard<std::mutex> lock(cancelLock_);
    if (!cancel_) return;
    char message[256];
    PQcancel(cancel_, message, sizeof message);
}

// Uses libpq's simple protocol, which accepts several statements in one string; createTables()
// depends on that. A null result reads as a fatal error, so it also ends as false.
bool ServerConnection::exec(const QString& sql) {
    if (!conn_) {
        error_ = QStringLiteral("not connected");
        return false;
    }
    PGresult* result = PQexec(conn_, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) error_ = pqError(conn_);
    PQclear(result);
    return ok;
}

std::optional<std::vector<std::vector<QString>>> ServerConnection::query(
    const QString& sql, const std::vector<QString>& params) {
    if (!conn_) {
        error_ = QStringLiteral("not connected");
        return std::nullopt;
    }
    // texts owns the bytes that values points to, so it must live until PQexecParams() has
    // returned.
    std::vector<QByteArray> texts;
    texts.reserve(params.size());
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const QString& p : params) {
        texts.push_back(p.toUtf8());
        // A null QString becomes SQL NULL, and an empty one an empty text. dayCounts() uses this
        // for open dates; for a NOT NULL column a null string makes the insert fail.
        values.push_back(p.isNull() ? nullptr : texts.back().constData());
    }
    // With no types given the server infers each from its use, such as a column of the insert. The
    // last 0 asks for results as text. Unlike exec(), this takes a single statement.
    PGresult* result = PQexecParams(conn_, sql.toUtf8().constData(), int(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        error_ = pqError(conn_);
        PQclear(result);
        return std::nullopt;
    }
    // An insert yields no tuples, so success may be an empty list; only nullopt means failure.
    std::vector<std::vector<QString>> rows(size_t(PQntuples(result)));
    for (int r = 0; r < PQntuples(result); ++r)
        for (int c = 0; c < PQnfields(result); ++c)
            rows[size_t(r)].push_back(QString::fromUtf8(PQgetvalue(result, r, c)));
    PQclear(result);
    return rows;
}

bool sendPrints(ServerConnection& connection, const QString& kiosk,
                const std::vector<PrintRecord>& rows, const std::function<void(SendStage)>& hook) {
    // Without rows the statement would end after VALUES, which is a syntax error.
    if (rows.empty()) return true;
    std::vector<QString> params;
    params.reserve(rows.size() * kPrintColumns);
    std::vector<QString> outcomes;
    int outcomeRows = 0;
    for (const PrintRecord& r : rows) {
        // Same order as the columns of kPrintInsert. The offset goes from seconds to minutes, so
        // 7200 is sent as 120 and -12600 as -210; dayCounts() needs it to find the local day.
        params.insert(
            params.end(),
            {kiosk, QString::number(r.seq), isoTimeText(r.printedAt),
             QString::number(r.printedAt.offsetFromUtc() / 60), QString::number(r.paper),
             QString::number(r.reprintSlot), QString::number(r.boardLibrary),
             QString::number(r.boardIndex), QString::number(r.babyLibrary),
             QString::number(r.babyIndex), QString::fromLatin1(r.twins ? "t" : "f"), r.queue,
             QString::number(r.jobId), QString::fromLatin1(r.fullResolution ? "t" : "f")});
        // A print whose outcome is not known yet goes alone; sendOutcomes() can bring the outcome
        // later.
        if (!r.outcome.isEmpty()) {
            outcomes.insert(outcomes.end(),
                            {kiosk, QString::number(r.seq), r.outcome, isoTimeText(r.outcomeAt)});
            ++outcomeRows;
        }
    }
    // Three prints of which one has an outcome make two statements: one with $1 to $42, and one
    // with $1 to $4, as numbering starts again in each.
    std::vector<ServerStatement> statements{{QString::fromLatin1(kPrintInsert) +
                                                 placeholders(int(rows.size()), kPrintColumns) +
                                                 QString::fromLatin1(kSkipKnown),
                                             std::move(params)}};
    // In the same transaction, so one commit decides for the rows and their outcomes.
    if (outcomeRows > 0)
        statements.push_back({QString::fromLatin1(kOutcomeInsert) +
                                  placeholders(outcomeRows, kOutcomeColumns) +
                                  QString::fromLatin1(kSkipKnown),
                              std::move(outcomes)});
    return sendInTransaction(connection, statements, hook);
}

// Does not check that a row has an outcome, so callers must pass only rows that do. learned_at is
// part of the table's key: a changed outcome adds a row, while the same one sent twice is skipped.
bool sendOutcomes(ServerConnection& connection, const QString& kiosk,
                  const std::vector<PrintRecord>& rows,
                  const std::function<void(SendStage)>& hook) {
    if (rows.empty()) return true;
    std::vector<QString> params;
    for (const PrintRecord& r : rows)
        params.insert(params.end(),
                      {kiosk, QString::number(r.seq), r.outcome, isoTimeText(r.outcomeAt)});
    return sendInTransaction(
        connection,
        {{QString::fromLatin1(kOutcomeInsert) + placeholders(int(rows.size()), kOutcomeColumns) +
              QString::fromLatin1(kSkipKnown),
          std::move(params)}},
        hook);
}

bool sendSupplies(ServerConnection& connection, const QString& kiosk,
                  const std::vector<QueueSupplies>& queues,
                  const std::function<void(SendStage)>& hook) {
    std::vector<QString> params;
    int rows = 0;
    for (const QueueSupplies& q : queues)
        for (qsizetype i = 0; i < q.supplies.size(); ++i) {
            // The index in the list is stored as position. It keeps the supplies of one report
            // apart in the key and lets latestSupplies() restore their order.
            const SupplyLevel& l = q.supplies[i];
            params.insert(params.end(),
                          {kiosk, q.queue, QString::number(i), l.name, l.type,
                           QString::number(l.level), QString::number(l.lowLevel),
                           l.reportedLow ? QStringLiteral("true") : QStringLiteral("false"),
                           isoTimeText(q.learnedAt)});
            ++rows;
        }
    // Counts supplies, not queues: a list of queues without any supplies also ends here, as
    // success and without a transaction.
    if (rows == 0) return true;
    return sendInTransaction(
        connection,
        {{QString::fromLatin1(kSupplyInsert) + placeholders(rows, kSupplyColumns) +
              QString::fromLatin1(kSkipKnown),
          std::move(params)}},
        hook);
}

// Runs as one string in one transaction, so an error leaves no half-made set of tables. Policies
// are dropped before they are created because CREATE POLICY has no IF NOT EXISTS. CREATE TABLE IF
// NOT EXISTS does not alter a table that is there, so a later column or key needs a step of its
// own, as the outcome key has.
bool createTables(ServerConnection& connection) {
    // Row rules: a kiosk's role may add rows only under its own name (the role is named as the
    // kiosk's Kiosk=); roles with SELECT (the owner's) read every row. The table's owner, who
    // runs this, is not bound by them.
    return connection.exec(QStringLiteral(
        "BEGIN;"
        "CREATE TABLE IF NOT EXISTS velmora_prints ("
        " kiosk text NOT NULL,"
        " seq bigint NOT NULL,"
        " printed_at timestamptz NOT NULL,"
        " utc_offset_minutes smallint NOT NULL,"
        " paper smallint NOT NULL CHECK (paper BETWEEN 1 AND 3),"
        " reprint_slot smallint NOT NULL DEFAULT 0,"
        " board_library smallint NOT NULL, board_index integer NOT NULL,"
        " baby_library smallint NOT NULL, baby_index integer NOT NULL,"
        " twins boolean NOT NULL,"
        " queue text NOT NULL, job_id integer NOT NULL,"
        " full_resolution boolean NOT NULL,"
        " received_at timestamptz NOT NULL DEFAULT now(),"
        " PRIMARY KEY (kiosk, seq));"
        "CREATE TABLE IF NOT EXISTS velmora_print_outcomes ("
        " kiosk text NOT NULL,"
        " seq bigint NOT NULL,"
        " outcome text NOT NULL,"
        " learned_at timestamptz NOT NULL,"
        " received_at timestamptz NOT NULL DEFAULT now(),"
        " PRIMARY KEY (kiosk, seq, learned_at));"
        // A job's outcome can change after it was sent (trouble, then the page came out): each
        // one is kept, and the latest counts. A table made with one outcome a print gets the
        // key that keeps them all.
        "DO $$ BEGIN"
        " IF (SELECT indnatts FROM pg_index WHERE indrelid = 'velmora_print_outcomes'::regclass"
        " AND indisprimary) = 2 THEN"
        "  ALTER TABLE velmora_print_outcomes DROP CONSTRAINT velmora_print_outcomes_pkey;"
        "  ALTER TABLE velmora_print_outcomes ADD PRIMARY KEY (kiosk, seq, learned_at);"
        " END IF;"
        " END $$;"
        "CREATE TABLE IF NOT EXISTS velmora_supplies ("
        " kiosk text NOT NULL,"
        " queue text NOT NULL,"
        " position smallint NOT NULL,"
        " name text NOT NULL, type text NOT NULL,"
        " level smallint NOT NULL, low_level smallint NOT NULL, reported_low boolean NOT NULL,"
        " learned_at timestamptz NOT NULL,"
        " received_at timestamptz NOT NULL DEFAULT now(),"
        " PRIMARY KEY (kiosk, queue, learned_at, position));"
        "CREATE INDEX IF NOT EXISTS velmora_prints_printed_at ON velmora_prints (printed_at);"
        "ALTER TABLE velmora_prints ENABLE ROW LEVEL SECURITY;"
        "ALTER TABLE velmora_print_outcomes ENABLE ROW LEVEL SECURITY;"
        "DROP POLICY IF EXISTS own_rows ON velmora_prints;"
        "CREATE POLICY own_rows ON velmora_prints FOR INSERT WITH CHECK (kiosk = session_user);"
        "DROP POLICY IF EXISTS readers ON velmora_prints;"
        "CREATE POLICY readers ON velmora_prints FOR SELECT USING (true);"
        "DROP POLICY IF EXISTS own_rows ON velmora_print_outcomes;"
        "CREATE POLICY own_rows ON velmora_print_outcomes FOR INSERT"
        " WITH CHECK (kiosk = session_user);"
        "DROP POLICY IF EXISTS readers ON velmora_print_outcomes;"
        "CREATE POLICY readers ON velmora_print_outcomes FOR SELECT USING (true);"
        "ALTER TABLE velmora_supplies ENABLE ROW LEVEL SECURITY;"
        "DROP POLICY IF EXISTS own_rows ON velmora_supplies;"
        "CREATE POLICY own_rows ON velmora_supplies FOR INSERT WITH CHECK (kiosk = session_user);"
        "DROP POLICY IF EXISTS readers ON velmora_supplies;"
        "CREATE POLICY readers ON velmora_supplies FOR SELECT USING (true);"
        "COMMIT;"));
}

// Only returns text and runs nothing. The grants name the tables, so createTables() has to come
// first. The quotes around the kiosk's role matter: unquoted names fold to lower case, and the row
// rules compare kiosk with the login name exactly.
QString grantsText() {
    return QStringLiteral(
        "-- Kiosks: one login role each, named as the kiosk's [Accounts] Kiosk=, that may only\n"
        "-- add rows under its own name; its password goes in the kiosk's ~/.pgpass.\n"
        "CREATE ROLE velmora_kiosk NOLOGIN;\n"
        "GRANT INSERT ON velmora_prints, velmora_print_outcomes, velmora_supplies TO "
        "velmora_kiosk;\n"
        "-- for each kiosk:\n"
        "CREATE ROLE \"KIOSK-NAME\" LOGIN PASSWORD '...' IN ROLE velmora_kiosk;\n"
        "-- The owner: reads every kiosk's rows, changes none.\n"
        "CREATE ROLE velmora_owner LOGIN PASSWORD '...';\n"
        "GRANT SELECT ON velmora_prints, velmora_print_outcomes, velmora_supplies TO "
        "velmora_owner;\n");
}

std::optional<std::vector<KioskSupplies>> latestSupplies(ServerConnection& connection) {
    // Picks the newest learned_at for each kiosk and queue. sendSupplies() gives all supplies of a
    // queue's report the same time, so the whole report comes back, not just one row.
    const auto rows = connection.query(QStringLiteral(
        "SELECT kiosk, queue, to_char(learned_at AT TIME ZONE 'UTC', "
        "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), name, type, level, low_level, reported_low "
        "FROM velmora_supplies s WHERE learned_at = (SELECT max(learned_at) FROM "
        "velmora_supplies t WHERE t.kiosk = s.kiosk AND t.queue = s.queue) "
        "ORDER BY kiosk, queue, position"));
    if (!rows) return std::nullopt;
    std::vector<KioskSupplies> found;
    for (const std::vector<QString>& r : *rows) {
        // Starts a new entry when kiosk or queue changes, which works only because the query sorts
        // by both. Rows A/q1, A/q1, A/q2, B/q1 give three entries with 2, 1 and 1 supplies.
        if (found.empty() || found.back().kiosk != r[0] || found.back().queue.queue != r[1])
            found.push_back({r[0], {r[1], QDateTime::fromString(r[2], Qt::ISODate), {}}});
        SupplyLevel level;
        level.name = r[3];
        level.type = r[4];
        level.level = r[5].toInt();
        level.lowLevel = r[6].toInt();
        level.reportedLow = r[7] == QLatin1String("t");
        found.back().queue.supplies << level;
    }
    return found;
}

std::optional<std::vector<DayCount>> dayCounts(ServerConnection& connection, const QDate& from,
                                               const QDate& to) {
    // The kiosk's local day: the time at the offset the kiosk printed under.
    const QString day = QStringLiteral(
        "((printed_at AT TIME ZONE 'UTC') + utc_offset_minutes * interval '1 minute')::date");
    // The lateral join yields at most the latest outcome, so a print with several is counted once,
    // and the left join keeps prints that have none. A print at 22:30 UTC with offset 120 counts
    // on the next day, at 00:30. An invalid date is passed as a null string, which makes its IS
    // NULL test true and leaves that side open.
    const auto rows = connection.query(
        QStringLiteral("SELECT kiosk, to_char(%1, 'YYYY-MM-DD'), paper, outcome, count(*) FROM "
                       "velmora_prints p LEFT JOIN LATERAL (SELECT outcome FROM "
                       "velmora_print_outcomes o WHERE o.kiosk = p.kiosk AND o.seq = p.seq "
                       "ORDER BY learned_at DESC LIMIT 1) latest ON true "
                       "WHERE ($1::date IS NULL OR %1 >= $1::date) AND "
                       "($2::date IS NULL OR %1 <= $2::date) GROUP BY 1, 2, 3, 4 "
                       "ORDER BY 1, 2, 3, 4")
            .arg(day),
        {from.isValid() ? from.toString(Qt::ISODate) : QString(),
         to.isValid() ? to.toString(Qt::ISODate) : QString()});
    if (!rows) return std::nullopt;
    std::vector<DayCount> counts;
    // Fields follow the select list. A print without an outcome has NULL there, which query()
    // returns as an empty string.
    for (const std::vector<QString>& r : *rows)
        counts.push_back(
            {r[0], QDate::fromString(r[1], Qt::ISODate), r[2].toInt(), r[3], r[4].toLongLong()});
    return counts;
}

}  // namespace accounts
