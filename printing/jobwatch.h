#pragma once

#include <chrono>
#include <future>

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include "printing/cupsqueue.h"
#include "printing/printertrouble.h"

// How a watched job ended, as far as the watch learned it.
enum class JobOutcome {
    Completed,   // the queue printed it
    Canceled,    // canceled, at the printer or by anyone (a JobCanceled... trouble said why)
    Aborted,     // aborted by the system
    Unfollowed,  // another job was watched before this one ended
};

// Follows the last job the kiosk handed to a queue, from the spooler's acceptance until it
// is over, and tells each kind of trouble that keeps its print from coming out
// (printing/printertrouble.h) once, as soon as the print service shows it: a held, canceled
// or aborted job, a device that needs a person (out of paper, jammed, cover open, out of ink,
// offline, not connected for more than kNotConnectedGraceMs), a stopped queue. A job held or
// a queue stopped is told again when it waits again after it went on. The print
// service is asked on a worker thread every poll interval with a short bound, so a service
// that does not answer never holds up the kiosk.
class PrintJobWatch : public QObject {
    Q_OBJECT

  public:
    // A trouble shows within about two intervals and a query of the service.
    static constexpr std::chrono::milliseconds kPollInterval{500};
    static constexpr int kQueryTimeoutMs = 2000;
    // Every job to a network printer starts by connecting to it: only a connection that
    // takes longer than this is trouble.
    static constexpr qint64 kNotConnectedGraceMs = 2000;

    // The main form passes its KioskServices::jobPollInterval, which tests shorten.
    explicit PrintJobWatch(std::chrono::milliseconds pollInterval = kPollInterval,
                           QObject* parent = nullptr);
    ~PrintJobWatch() override;  // waits for a query under way (at most kQueryTimeoutMs)

    void watch(const QString& queue, int jobId);
    int watchedJob() const { return jobId_; }

  signals:
    // Once per job and kind of trouble, as the watch learns it.
    void trouble(const QString& queue, int jobId, const TroubleReport& trouble);
    // Once per job, when it is over or no longer followed.
    void finished(const QString& queue, int jobId, JobOutcome outcome);
    // The supplies of queue (printing/supplies.h) when an answer first tells them, and
    // whenever they change: the watch's questions about the job bring them at no cost.
    void suppliesHeard(const QString& queue, const QList<SupplyLevel>& supplies);
    // After each answer of the print service about the watched job has been taken (its
    // troubles told, its end seen): what the watch knows is then no older than that answer.
    void answered(const QString& queue, int jobId);

  private:
    void poll();
    void take(const JobStatus& status);
    void finish(JobOutcome outcome);

    QTimer timer_;
    QString queue_;
    int jobId_ = 0;
    int askedJob_ = 0;  // the job answer_ is about
    std::future<JobStatus> answer_;
    QList<PrinterTrouble> told_;  // the kinds already told for jobId_
    QElapsedTimer notConnected_;  // since the queue last showed connecting-to-device
    QString suppliesQueue_;       // the queue of the supplies last told, and them
    QList<SupplyLevel> supplies_;
};
