#include "printing/jobwatch.h"

#include <cups/ipp.h>

PrintJobWatch::PrintJobWatch(std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent) {
    timer_.setInterval(pollInterval);
    connect(&timer_, &QTimer::timeout, this, &PrintJobWatch::poll);
}

PrintJobWatch::~PrintJobWatch() {
    if (answer_.valid()) answer_.wait();
}

void PrintJobWatch::watch(const QString& queue, int jobId) {
    if (jobId_ != 0) finish(JobOutcome::Unfollowed);
    queue_ = queue;
    jobId_ = jobId;
    told_.clear();
    notConnected_.invalidate();
    timer_.start();
    poll();
}

// Each tick takes the answer of the query started one tick before and starts the next.
void PrintJobWatch::poll() {
    if (answer_.valid()) {
        if (answer_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        const JobStatus status = answer_.get();
        // An answer about a job watched before is of no use.
        if (jobId_ != 0 && askedJob_ == jobId_) take(status);
    }
    // The attendant's box runs its own event loop: a tick inside it may have asked already.
    if (jobId_ == 0 || answer_.valid()) return;
    askedJob_ = jobId_;
    answer_ = std::async(std::launch::async, queryJob, queue_, jobId_, kQueryTimeoutMs);
}

void PrintJobWatch::take(const JobStatus& status) {
    if (status.answered && (status.supplies != supplies_ || queue_ != suppliesQueue_)) {
        suppliesQueue_ = queue_;
        supplies_ = status.supplies;
        emit suppliesHeard(queue_, supplies_);
    }
    const QList<PrinterTrouble> troubles = troublesOf(status);
    if (!troubles.contains(PrinterTrouble::NotConnected))
        notConnected_.invalidate();
    else if (!notConnected_.isValid())
        notConnected_.start();
    // A job released or a queue enabled may wait again (the printer is still broken): the
    // attendant is asked again then.
    told_.removeIf([&troubles](PrinterTrouble kind) {
        return attendantResumes(kind) && !troubles.contains(kind);
    });
    const QString queue = queue_;
    const int jobId = jobId_;
    for (const PrinterTrouble kind : troubles) {
        if (told_.contains(kind)) continue;
        if (kind == PrinterTrouble::NotConnected && notConnected_.elapsed() < kNotConnectedGraceMs)
            continue;
        told_ << kind;
        emit trouble(queue_, jobId, troubleReport(kind, queue_, status));
        if (jobId_ != jobId) return;  // a slot watched another job
    }
    if (isJobOver(status)) {
        switch (status.jobState) {
            case IPP_JSTATE_CANCELED: finish(JobOutcome::Canceled); break;
            case IPP_JSTATE_ABORTED: finish(JobOutcome::Aborted); break;
            default: finish(JobOutcome::Completed); break;
        }
    }
    emit answered(queue, jobId);
}

void PrintJobWatch::finish(JobOutcome outcome) {
    const QString queue = queue_;
    const int jobId = jobId_;
    jobId_ = 0;
    timer_.stop();
    emit finished(queue, jobId, outcome);
}
