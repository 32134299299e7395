/*
 * Decodes JPEG pictures on one shared thread pool and hands each result, or the exception its
 * decode threw, to the thread that asks for it. Constructing a PendingPicture queues its Job at
 * once; tryTake then settles whether the pool or the calling thread runs it. The PendingPicture
 * keeps owning the Job, so its destructor and move assignment finish the Job before letting go.
 */
#include "prediction/decodepool.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include "platform/jpeg.h"

namespace {

QThreadPool& decodingPool() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(QThread::idealThreadCount());
        pool.setExpiryTimeout(-1);  // a compose every few seconds: keep the threads
        return true;
    }();
    (void)sized;
    return pool;
}

}  // namespace

class PendingPicture::Job : public QRunnable {
  public:
    Job(QByteArray jpeg, QByteArray keepAlive)
        : jpeg_(std::move(jpeg)), keepAlive_(std::move(keepAlive)) {
        // PendingPicture's unique_ptr owns the job; a pool deleting it after run() would lose the
        // result and free it twice.
        setAutoDelete(false);
    }
    void run() override {
        try {
            decodeJpegInto(jpeg_, picture_);
        } catch (...) {
            error_ = std::current_exception();
        }
        // Notifies with the mutex held, since a woken waiter may go on to destroy the job,
        // condition variable included.
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        finished_.notify_all();
    }
    // Runs the job here when no pool thread has taken it yet.
    bool runHereIfQueued() {
        if (!decodingPool().tryTake(this)) return false;
        run();
        return true;
    }
    // Runs the job here when no pool thread has taken it yet, else waits for it.
    void finish() {
        // After a completed run tryTake finds nothing and done_ is set, so the destructor's
        // finish() following a take() returns at once.
        if (runHereIfQueued()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
    }
    QImage take() {
        finish();
        if (error_) std::rethrow_exception(error_);
        return std::move(picture_);
    }

  private:
    QByteArray jpeg_, keepAlive_;
    QImage picture_;
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
};

PendingPicture::PendingPicture() = default;

PendingPicture::PendingPicture(QByteArray jpeg, QByteArray keepAlive)
    : job_(std::make_unique<Job>(std::move(jpeg), std::move(keepAlive))) {
    decodingPool().start(job_.get());
}

PendingPicture::PendingPicture(PendingPicture&& other) noexcept = default;

PendingPicture& PendingPicture::operator=(PendingPicture&& other) noexcept {
    if (this != &other) {
        if (job_) job_->finish();
        job_ = std::move(other.job_);
    }
    return *this;
}

PendingPicture::~PendingPicture() {
    if (job_) job_->finish();
}

QImage PendingPicture::take() {
    return job_ ? job_->take() : QImage();
}

void PendingPicture::decodeHereIfQueued() {
    if (job_) job_->runHereIfQueued();
}
