#pragma once

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

// What the fuzz targets share: the input as bytes, scratch files for readers that take a
// path, a window-system-free application for targets that draw text, and a check that
// crashes (so libFuzzer keeps the input) when a reader breaks its own contract.

// The input without a copy: a reader that runs past its end is caught by AddressSanitizer
// at the first byte, not after QByteArray's terminating zero.
inline QByteArray inputBytes(const uint8_t* data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A path named `name` in a folder made for this process (removed at exit).
QString scratchPath(const QString& name);
// Replaces the file at path with bytes; aborts when it cannot (the target would test nothing).
void writeScratch(const QString& path, const QByteArray& bytes);

// An offscreen QGuiApplication with the kiosk's Song face, made once.
void ensureGuiApplication();

[[noreturn]] void contractBroken(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition) \
    ((condition) ? void(0) : contractBroken(#condition, __FILE__, __LINE__))
