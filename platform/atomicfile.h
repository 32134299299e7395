#pragma once

#include <QString>

#include "platform/errors.h"

class QByteArray;

// Whole files that are written completely or not at all, and that stay written: every write
// is checked (a full disk shows at the write, not later), the data is flushed to the disk
// before anything points to it, and a rename is followed by a sync of its folder so that it
// survives a power cut as well as a kill.
//
// Every failure throws writeRefusal(<the file the caller named>) and leaves no new file behind.

// The one form of every refusal to write a file of the kiosk: the attendant's words naming
// the full path and what to do (on a disk the system has made read-only, that nothing can be
// kept until it is mended), then the detail "Unable to write to <full path>", followed by
// ": <why>" when why is given.
KioskError writeRefusal(const QString& path, const QString& why = QString());

// Replaces (or creates) the file with bytes: a new file beside it ("<name>.<random>") is
// written, flushed and renamed over the old one. A symbolic link is followed, so its target
// is what gets replaced. The file keeps its permission bits; a new one gets 0666 less the
// umask. On failure the old file is byte for byte as it was; only when the folder cannot be
// synced after the rename does the error come with the new file already in place.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Writes bytes into the file in place (created or truncated), then flushes it and syncs its
// folder. Not atomic: for files that are checked against a record before they are trusted.
// On failure the file is removed.
void writeFileDurably(const QString& path, const QByteArray& bytes);

// Renames from over to (both in one folder), then syncs the folder. The error names to.
void renameDurably(const QString& from, const QString& to);

// Flushes the folder's own entries (new, renamed and removed names) to the disk. The error
// names the folder.
void syncFolder(const QString& folder);
