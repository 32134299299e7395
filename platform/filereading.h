#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "platform/errors.h"

// Whole-file reads of files that come from outside the program (templates, word lists,
// settings, pictures), bounded so that no file can hold the kiosk up or take its memory.

// The one form of every refusal of an outside file: the attendant's words naming the full
// path and what to do, then the detail "Cannot read <full path>: <reason>".
KioskError readRefusal(const QString& path, const QString& reason);

// The file's bytes. Opens only a regular file (a FIFO or a device in the file's place is
// refused without blocking and without reading from it) and refuses a file of more than
// maxBytes bytes before reading it. Throws readRefusal(path, ...) on any
// refusal or read error, including a missing file.
QByteArray readBoundedFile(const QString& path, int64_t maxBytes);

// The file's first bytes, at most maxBytes: the same checks as readBoundedFile, but a longer
// file is not refused; cut tells whether bytes were left unread.
QByteArray readFileHead(const QString& path, int64_t maxBytes, bool* cut);
