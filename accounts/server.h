#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>

#include "accounts/journal.h"

struct pg_conn;
struct pg_cancel;
struct KioskSettings;

// The accounts server: the owner's PostgreSQL, reached through libpq. The table and its rules
// live here once, for the kiosk's sender, `velmora-tool accounts` and the benchmark.
namespace accounts {

// [Accounts] of config.dat. Server= a libpq connection string ("host=... dbname=...", or a
// postgresql:// address) or the name of a service in the owner's service file; Kiosk= the
// kiosk's name on the server (default: the host name).
struct AccountsSettings {
    QString server;  // as written; empty: the kiosk sends nothing
    QString kiosk;
    QString refused;  // why Server= is not used (a password in it, a string libpq refuses)
    bool sending() const { return !server.isEmpty() && refused.isEmpty(); }
};
AccountsSettings accountsSettings(const KioskSettings& config);

// Why a connection string may not be used, or nullopt. A password never stands in config.dat:
// libpq finds it in the owner's ~/.pgpass or service file.
std::optional<QString> serverProblem(const QString& server);

// Bounds of every call to the server.
struct CallBounds {
    int connectTimeoutS = 5;
    int statementTimeoutMs = 10000;
};

// One connection. Every call is bounded: the connection by connect_timeout, each statement by
// statement_timeout and the TCP user timeout, so a vanished network cannot hold a call.
class ServerConnection {
  public:
    ServerConnection() = default;
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    bool connect(const QString& server, const CallBounds& bounds);
    bool connected() const;
    void disconnect();
    const QString& error() const { return error_; }

    // A statement without rows; false with error() set.
    bool exec(const QString& sql);
    // A statement with text parameters; its rows as text (a null as an empty string), or
    // nullopt with error() set.
    std::optional<std::vector<std::vector<QString>>> query(const QString& sql,
                                                           const std::vector<QString>& params = {});

    // From another thread: ends the statement under way (the sender's stop).
    void cancel();

  private:
    pg_conn* conn_ = nullptr;
    std::mutex cancelLock_;
    pg_cancel* cancel_ = nullptr;
    QString error_;
};

// The moments a test may act at while rows go to the server.
enum class SendStage { BeforeCommit, AfterCommit };

// Sends rows in one transaction: INSERT ... ON CONFLICT DO NOTHING, so rows the server holds
// already (sent before a kill) add nothing. The outcomes the rows carry go with them. False
// with connection.error() set; the server then holds none of these rows from this call.
bool sendPrints(ServerConnection& connection, const QString& kiosk,
                const std::vector<PrintRecord>& rows,
                const std::function<void(SendStage)>& hook = {});
// The outcomes learned after the rows went.
bool sendOutcomes(ServerConnection& connection, const QString& kiosk,
                  const std::vector<PrintRecord>& rows,
                  const std::function<void(SendStage)>& hook = {});

// The supplies the kiosk heard last of each queue; the server keeps every report.
bool sendSupplies(ServerConnection& connection, const QString& kiosk,
                  const std::vector<QueueSupplies>& queues,
                  const std::function<void(SendStage)>& hook = {});

// --- The owner's side (velmora-tool accounts) ---------------------------------------------

// Makes the tables and their row rules; safe to run again.
bool createTables(ServerConnection& connection);
// The statements the owner runs to make the kiosk and owner roles, as text.
QString grantsText();

// Prints per kiosk, day (the kiosk's own local day), paper and outcome.
struct DayCount {
    QString kiosk;
    QDate day;
    int paper = 0;
    QString outcome;  // the outcome the server holds (outcomeText's words); empty when none
    int64_t count = 0;
};
// Each kiosk's queues with the supplies last reported of them, by kiosk and queue.
struct KioskSupplies {
    QString kiosk;
    QueueSupplies queue;
};
std::optional<std::vector<KioskSupplies>> latestSupplies(ServerConnection& connection);

// Days from..to inclusive; an invalid date leaves that side open.
std::optional<std::vector<DayCount>> dayCounts(ServerConnection& connection, const QDate& from,
                                               const QDate& to);

}  // namespace accounts
