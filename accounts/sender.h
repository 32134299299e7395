#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <QString>

#include "accounts/server.h"

// Sends the journal's unsent rows to the accounts server on a thread of its own, never the
// kiosk's: a batch at a time, each marked sent in the journal only after the server committed
// it. While the server cannot be reached it tries again after a pause that doubles from
// firstPause up to longestPause; a new print starts an attempt at once. Nothing here ever
// shows the attendant anything: what goes wrong is said once on standard error and stands in
// state() for the tools.
namespace accounts {

struct SenderOptions {
    QString journalPath;
    QString server;
    QString kiosk;
    CallBounds bounds;
    int batchRows = 500;
    int firstPauseMs = 1000;
    int longestPauseMs = 120000;
    std::function<void(SendStage)> hook;  // tests: act between the commit and the marking
};

// One pass on the calling thread: everything unsent, batch by batch.
struct SendResult {
    int64_t sent = 0;  // rows the server committed and the journal marked, also on a failure
    enum Status { Done, ServerFailed, JournalFailed };
    Status status = Done;
    QString error;
    bool done() const { return status == Done; }
};
SendResult sendPending(Journal& journal, ServerConnection& connection,
                       const SenderOptions& options);

class AccountsSender {
  public:
    explicit AccountsSender(SenderOptions options);
    // Stops the thread: a statement under way is cancelled; a connection being made ends
    // within the connect timeout.
    ~AccountsSender();
    AccountsSender(const AccountsSender&) = delete;
    AccountsSender& operator=(const AccountsSender&) = delete;

    // A row was written: try now, whatever the pause.
    void wake();

    int64_t rowsSent() const { return sent_; }
    int64_t failures() const { return failures_; }

  private:
    void run();

    SenderOptions options_;
    ServerConnection connection_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stop_ = false, woken_ = true;  // the first pass sends what waits from before
    std::atomic<int64_t> sent_{0}, failures_{0};
    std::thread thread_;
};

}  // namespace accounts
