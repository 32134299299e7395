#pragma once

#include <future>

#include <QObject>
#include <QString>
#include <QTimer>

#include "printing/cupsqueue.h"

// Follows the last job the kiosk handed to a queue and says once when it needs the attendant:
// the job stopped or was aborted, or its queue stopped (out of paper, cover open, printer
// unplugged, a failing backend). The print service is asked on a worker thread about once a
// second with a short bound, so a service that does not answer never holds up the kiosk.
// The watch ends when the job is done, when it reported, or when another job is watched.
class PrintJobWatch : public QObject {
    Q_OBJECT

  public:
    static constexpr int kPollMs = 1000;
    static constexpr int kQueryTimeoutMs = 2000;

    explicit PrintJobWatch(QObject* parent = nullptr);
    ~PrintJobWatch() override;  // waits for a query under way (at most kQueryTimeoutMs)

    void watch(const QString& queue, int jobId);
    int watchedJob() const { return jobId_; }

  signals:
    // The queue's own state message (or its state reasons when it gives none).
    void fault(const QString& message);
    // How the job ended, once: "completed", "canceled", "aborted", or "fault: " and the message
    // fault() gave. For the print journal.
    void outcome(const QString& queue, int jobId, const QString& outcome);

  private:
    void poll();

    QTimer timer_;
    QString queue_;
    int jobId_ = 0;
    int askedJob_ = 0;  // the job answer_ is about
    std::future<JobStatus> answer_;
};
