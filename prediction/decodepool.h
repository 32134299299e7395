#pragma once

#include <memory>

#include <QByteArray>
#include <QImage>

// A JPEG picture being decoded on the decoding threads: a pool of as many threads as the
// machine has cores, so that the pictures of a compose are decoded side by side. take()
// waits for the picture (or decodes it on the calling thread when no pool thread has taken
// it yet) and throws the decoder's KioskError; the destructor waits as well, so a decode
// that nobody takes never outlives its data. Pictures come from newPicture.
class PendingPicture {
  public:
    class Job;
    PendingPicture();
    // `keepAlive` holds the memory `jpeg` points into, when `jpeg` is a raw view of it.
    explicit PendingPicture(QByteArray jpeg, QByteArray keepAlive = QByteArray());
    PendingPicture(PendingPicture&& other) noexcept;
    PendingPicture& operator=(PendingPicture&& other) noexcept;
    ~PendingPicture();
    // Once only; a default-made PendingPicture gives a null picture.
    QImage take();
    // Decodes the picture on the calling thread now when no pool thread has started it, so
    // that a thread about to wait for other pictures works instead. The result (or error)
    // is kept for take().
    void decodeHereIfQueued();

  private:
    std::unique_ptr<Job> job_;
};
