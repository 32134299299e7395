#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

// A profile (INI) file with the semantics of the Windows profile functions, as the kiosk's
// "config.dat" and "lis.dat" have always been read and written.
//
// Reading: a section starts at a line "[name]"; a line "key=value" below it belongs to it.
// Section and key names are matched without regard to ASCII case; spaces and tabs around
// names and values are ignored, and a value enclosed in a pair of double or single quotes
// loses them. The first matching section and the first matching key in it win. Lines
// before the first section, lines without '=' and comment lines (';') are never matched.
//
// Writing changes only memory until save(): a key that exists gets its whole line replaced
// by "key=value" (the key keeps its spelling from the file); a missing key is added after
// the last non-blank line of its section; a missing section is added at the end of the
// file, after one blank line when the file is not empty. Every other line is kept byte for
// byte. New lines use the file's line ending (that of its first line; CR LF for a new file).
// Values are single lines: CR and LF in a written value become spaces.
// The largest settings or archive list read: both hold a few kilobytes.
constexpr int64_t kMaxProfileFileBytes = int64_t(1) << 20;

class ProfileFile {
  public:
    ProfileFile() = default;

    // Reads the whole file. A missing file gives an empty profile bound to the path (not an
    // error). A file that exists but cannot be read (no permission; a folder, FIFO or device
    // in its place, which is never opened) reads as empty too, as the profile functions give
    // their defaults then, but save() refuses it rather than replace contents it never saw.
    // A file over kMaxProfileFileBytes throws KioskError("Cannot read <full path>: ...").
    static ProfileFile load(const QString& path);

    // The value as raw bytes (trimmed, quotes removed); nullopt when section or key is absent.
    std::optional<QByteArray> readRaw(const QString& section, const QString& key) const;
    // The value decoded from GBK (undecodable bytes become U+FFFD); def when absent.
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // "0x", "0X" or "$" followed by hexadecimal digits (at most 32 bits, taken as a signed
    // 32-bit number: "$FFFFFFFF" is -1), or a decimal number with an optional sign in the
    // signed 32-bit range. Anything else (absent, empty, trailing characters, out of range)
    // gives def. Callers keep the low 16 or 8 bits where their field is narrower.
    int32_t readInteger(const QString& section, const QString& key, int32_t def) const;

    bool hasSection(const QString& section) const;

    // Stores the value encoded in GBK; a character GBK cannot hold is written as '?', as
    // the Windows ANSI profile functions do.
    void writeString(const QString& section, const QString& key, const QString& value);
    // Stores the value in decimal.
    void writeInteger(const QString& section, const QString& key, int64_t value);
    void writeRaw(const QString& section, const QString& key, const QByteArray& value);

    // Replaces the file atomically and durably (writeFileAtomically: every write checked, the
    // data flushed, renamed over the old file, the folder synced), creating it when missing.
    // Refuses a read-only existing file like the profile functions do. On any refusal, a full
    // disk included, throws KioskError("Unable to write to <full path>") and leaves the old
    // file byte for byte as it was.
    void save() const;

    // The whole file as save() would write it.
    QByteArray toBytes() const;
    const QString& path() const { return path_; }

  private:
    struct Line {
        QByteArray text;    // without its line ending
        QByteArray ending;  // "\r\n", "\n", "\r" or empty for a last line without one
    };
    struct Span {  // lines [header, end) of one section
        int header = -1;
        int end = -1;
    };

    std::optional<Span> findSection(const QByteArray& section) const;
    int findKey(const Span& span, const QByteArray& key) const;
    QByteArray newLineEnding() const;
    void insertLine(int index, const QByteArray& text);

    QString path_;
    bool unreadable_ = false;
    std::vector<Line> lines_;
};
