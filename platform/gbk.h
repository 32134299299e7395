#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// The kiosk's text code page (GBK, a superset of GB2312), through glibc's iconv.

// Decodes GBK bytes; nullopt when the bytes are not valid GBK (truncated or illegal).
std::optional<QString> decodeGbk(const QByteArray& bytes);
// Decodes GBK bytes, replacing each undecodable byte with U+FFFD, so a damaged line still
// shows what it can.
QString fromGbk(const QByteArray& bytes);
// Encodes to GBK; nullopt when a character has no GBK form.
std::optional<QByteArray> encodeGbk(const QString& text);
