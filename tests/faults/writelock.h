#pragma once

#include <QString>

#include "support/unprivileged.h"

// Makes a file or a folder unwritable for this process while it lives, so tests can see the
// kiosk meet a data file it may not write.
//
// Permissions stop an ordinary user: the path is made read-only (0444 files, 0555 folders).
// They do not stop root, so as root the path gets the immutable attribute (chattr +i), which
// needs CAP_LINUX_IMMUTABLE and a file system that has it. Where neither works (root in a
// container without that capability) a test can run itself again as an ordinary user
// (runAsUnprivileged).
//
// A lock checks that it holds: locked() is false when a write could still get through.
class WriteLock {
  public:
    explicit WriteLock(const QString& path);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool locked() const { return locked_; }

    // True when this process can lock paths: not root, or root where chattr +i holds.
    static bool available();

  private:
    QString path_;
    bool immutable_ = false;
    bool locked_ = false;
};
