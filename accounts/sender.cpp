/*
 * Sends what the journal holds unsent to the accounts server and tells the journal what has gone.
 * A worker thread sleeps in run() until wake() or the end of a retry pause, opens the journal and
 * the connection if need be, and makes one pass with sendPending(). Each batch is committed on the
 * server before it is marked, so a break between the two repeats rows instead of losing them.
 * stop_ and woken_ are shared under lock_; the destructor sets stop_, cancels the statement under
 * way and joins.
 */
#include "accounts/sender.h"

#include <algorithm>
#include <chrono>

#include "accounts/journal.h"
#include "platform/logging.h"

namespace accounts {

SendResult sendPending(Journal& journal, ServerConnection& connection,
                       const SenderOptions& options) {
    SendResult result;
    // Returns the result with sent as counted so far, so a failure in the third batch still
    // reports the first two.
    auto failed = [&](SendResult::Status status, const QString& error) {
        result.status = status;
        result.error = error;
        return result;
    };
    for (;;) {
        // Marking has to take rows out of what unsent() returns: the next round asks again, and
        // the loop ends only on an empty answer.
        const std::vector<PrintRecord> rows = journal.unsent(options.batchRows);
        if (rows.empty()) break;
        if (!sendPrints(connection, options.kiosk, rows, options.hook))
            return failed(SendResult::ServerFailed, connection.error());
        if (!journal.markSent(rows)) return failed(SendResult::JournalFailed, journal.error());
        result.sent += int64_t(rows.size());
    }
    for (;;) {
        const std::vector<PrintRecord> rows = journal.unsentOutcomes(options.batchRows);
        if (rows.empty()) break;
        if (!sendOutcomes(connection, options.kiosk, rows, options.hook))
            return failed(SendResult::ServerFailed, connection.error());
        if (!journal.markOutcomesSent(rows))
            return failed(SendResult::JournalFailed, journal.error());
    }
    // The printers' supplies last: a server made before it kept them refuses them only after
    // the prints and their outcomes are in.
    const std::vector<QueueSupplies> supplies = journal.unsentSupplies();
    if (!supplies.empty()) {
        if (!sendSupplies(connection, options.kiosk, supplies, options.hook))
            return failed(SendResult::ServerFailed, connection.error());
        if (!journal.markSuppliesSent(supplies))
            return failed(SendResult::JournalFailed, journal.error());
    }
    return result;
}

AccountsSender::AccountsSender(SenderOptions options) : options_(std::move(options)) {
    thread_ = std::thread([this] { run(); });
}

AccountsSender::~AccountsSender() {
    {
        const std::lock_guard<std::mutex> lock(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    // A cancelled statement fails the pass; run() then meets stop_ at its next wait and returns,
    // which lets the join end.
    connection_.cancel();
    thread_.join();
}

void AccountsSender::wake() {
    {
        const std::lock_guard<std::mutex> lock(lock_);
        woken_ = true;
    }
    changed_.notify_all();
}

void AccountsSender::run() {
    Journal journal;
    int pauseMs = 0;  // 0: wait for a new row
    QString lastError;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(lock_);
            auto ready = [this] { return stop_ || woken_; };
            if (pauseMs == 0)
                changed_.wait(lock, ready);
            else
                changed_.wait_for(lock, std::chrono::milliseconds(pauseMs), ready);
            if (stop_) return;
            // Cleared before the pass, not after: a wake() that comes during the pass stays set
            // and starts another one.
            woken_ = false;
        }
        SendResult result;
        if (!journal.isOpen() && !journal.openExisting(options_.journalPath, false)) {
            result = {0, SendResult::JournalFailed, journal.error()};
        } else if (!connection_.connected() &&
                   !connection_.connect(options_.server, options_.bounds)) {
            result = {0, SendResult::ServerFailed, connection_.error()};
        } else {
            result = sendPending(journal, connection_, options_);
        }
        sent_ += result.sent;
        const QString error = result.error;
        if (result.done()) {
            if (!lastError.isEmpty()) qCInfo(lcAccounts, "the accounts server takes rows again");
            lastError.clear();
            pauseMs = 0;
            continue;
        }
        ++failures_;
        if (error != lastError)
            qCWarning(lcAccounts, "prints not sent to the accounts server, trying again: %s",
                      qPrintable(error));
        lastError = error;
        if (result.status == SendResult::JournalFailed) {
            // The kiosk held the journal a moment: soon again, the server is not to blame.
            pauseMs = options_.firstPauseMs;
            continue;
        }
        connection_.disconnect();  // a failed call leaves the connection in doubt
        // With the default options the pauses run 1000, 2000, 4000 and on to 64000, then stay at
        // 120000. A wake() cuts a pause short without resetting it; a pass that succeeds sets it
        // to 0.
        pauseMs =
            pauseMs == 0 ? options_.firstPauseMs : std::min(pauseMs * 2, options_.longestPauseMs);
    }
}

}  // namespace accounts
