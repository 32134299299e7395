#include "printing/jobwatch.h"

#include <chrono>

PrintJobWatch::PrintJobWatch(QObject* parent) : QObject(parent) {
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, &PrintJobWatch::poll);
}

PrintJobWatch::~PrintJobWatch() {
    if (answer_.valid()) answer_.wait();
}

void PrintJobWatch::watch(const QString& queue, int jobId) {
    queue_ = queue;
    jobId_ = jobId;
    timer_.start();
    poll();
}

// Each tick takes the answer of the query started one tick before and starts the next, so a
// fault shows within about two ticks.
void PrintJobWatch::poll() {
    if (answer_.valid()) {
        if (answer_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        const JobStatus status = answer_.get();
        if (jobId_ == 0) return;
        if (askedJob_ != jobId_) {
            // an answer about the job watched before
        } else if (isJobFault(status)) {
            QString message = status.message;
            if (message.isEmpty()) message = QStringLiteral("printer \"%1\" stopped").arg(queue_);
            const int job = jobId_;
            jobId_ = 0;
            timer_.stop();
            emit outcome(queue_, job, QStringLiteral("fault: ") + message);
            emit fault(message);
            return;
        } else if (isJobOver(status)) {
            const int job = jobId_;
            jobId_ = 0;
            timer_.stop();
            emit outcome(queue_, job,
                         status.jobState == 9   ? QStringLiteral("completed")
                         : status.jobState == 7 ? QStringLiteral("canceled")
                                                : QStringLiteral("aborted"));
            return;
        }
    }
    if (jobId_ == 0) return;
    askedJob_ = jobId_;
    answer_ = std::async(std::launch::async, queryJob, queue_, jobId_, kQueryTimeoutMs);
}
