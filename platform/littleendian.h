#pragma once

#include <cstdint>

#include <QByteArray>

// Little-endian fields, least significant byte first, as the kiosk's files store their
// numbers (bitmaps, wave clips, the print statistics). A field is 1 to 4 bytes wide; the
// caller has checked that it lies inside the data. Byte by byte, so no field needs to be
// aligned.

inline uint32_t readLittleEndian(const unsigned char* at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

inline void writeLittleEndian(unsigned char* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline uint32_t readLittleEndian(const QByteArray& data, qsizetype offset, int bytes) {
    return readLittleEndian(reinterpret_cast<const unsigned char*>(data.constData()) + offset,
                            bytes);
}

inline void writeLittleEndian(QByteArray& data, qsizetype offset, uint32_t value, int bytes) {
    writeLittleEndian(reinterpret_cast<unsigned char*>(data.data()) + offset, value, bytes);
}
