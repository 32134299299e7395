#include "accounts/sender.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "accounts/journal.h"

namespace accounts {

int64_t sendPending(Journal& journal, ServerConnection& connection, const SenderOptions& options,
                    QString* error) {
    int64_t sent = 0;
    for (;;) {
        const std::vector<PrintRecord> rows = journal.unsent(options.batchRows);
        if (rows.empty()) break;
        if (!sendPrints(connection, options.kiosk, rows, options.hook)) {
            *error = connection.error();
            return -1;
        }
        if (!journal.markSent(rows)) {
            *error = journal.error();
            return -1;
        }
        sent += int64_t(rows.size());
    }
    for (;;) {
        const std::vector<PrintRecord> rows = journal.unsentOutcomes(options.batchRows);
        if (rows.empty()) break;
        if (!sendOutcomes(connection, options.kiosk, rows, options.hook)) {
            *error = connection.error();
            return -1;
        }
        if (!journal.markOutcomesSent(rows)) {
            *error = journal.error();
            return -1;
        }
    }
    return sent;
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
            woken_ = false;
        }
        QString error;
        int64_t sent = -1;
        if (!journal.isOpen() && !journal.openExisting(options_.journalPath, false)) {
            error = journal.error();
        } else if (!connection_.connected() &&
                   !connection_.connect(options_.server, options_.bounds)) {
            error = connection_.error();
        } else {
            sent = sendPending(journal, connection_, options_, &error);
        }
        if (sent >= 0) {
            sent_ += sent;
            if (!lastError.isEmpty())
                std::fprintf(stderr, "velmora: the accounts server takes rows again\n");
            lastError.clear();
            pauseMs = 0;
            continue;
        }
        ++failures_;
        connection_.disconnect();  // a failed call leaves the connection in doubt
        if (error != lastError)
            std::fprintf(stderr, "velmora: prints not sent to the accounts server, trying again: %s\n",
                         qPrintable(error));
        lastError = error;
        pauseMs = pauseMs == 0 ? options_.firstPauseMs
                               : std::min(pauseMs * 2, options_.longestPauseMs);
    }
}

}  // namespace accounts
