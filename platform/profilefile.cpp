/*
 * Holds a profile file as a list of lines, each with its own ending, so that lines nobody edits
 * are written back unchanged. load splits the bytes into lines; there is no index, and each read
 * or write parses the lines again, finding the section first and then the key within its span.
 * Names are compared as GBK bytes, the form they have in the file. Writes edit or insert lines in
 * memory, and save joins them, unless load marked the file as unreadable.
 */
#include "platform/profilefile.h"

#include <limits>

#include <QFile>
#include <QFileInfo>

#include "platform/atomicfile.h"
#include "platform/errors.h"
#include "platform/filereading.h"
#include "platform/gbk.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimmed(const QByteArray& text) {
    int begin = 0;
    int end = static_cast<int>(text.size());
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// GBK for the file; what GBK cannot hold becomes '?', character by character.
QByteArray toFileBytes(const QString& text) {
    // The loop below runs only when the text as a whole cannot be encoded.
    if (auto whole = encodeGbk(text)) return *whole;
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one piece, so a character that cannot be encoded gives one
        // '?' and not two.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const auto one = encodeGbk(text.mid(i, n));
        out += one ? *one : QByteArray("?");
        i += n;
    }
    return out;
}

// The name of a section header line, or nullopt when the line is none.
std::optional<QByteArray> sectionName(const QByteArray& line) {
    const QByteArray t = trimmed(line);
    if (!t.startsWith('[')) return std::nullopt;
    // The first ']' ends the name and the rest of the line is ignored: "[ a ] x" names "a". A line
    // with '[' but no ']' is no header, so it does not end the section it stands in.
    const qsizetype close = t.indexOf(']');
    if (close < 0) return std::nullopt;
    return trimmed(t.mid(1, close - 1));
}

struct KeyValue {
    QByteArray key;
    QByteArray value;
};

std::optional<KeyValue> keyValue(const QByteArray& line) {
    const QByteArray t = trimmed(line);
    if (t.isEmpty() || t.startsWith(';')) return std::nullopt;
    // Only the first '=' separates, so "a=b=c" is key "a" with value "b=c".
    const qsizetype eq = t.indexOf('=');
    if (eq < 0) return std::nullopt;
    return KeyValue{trimmed(t.left(eq)), trimmed(t.mid(eq + 1))};
}

QByteArray unquoted(const QByteArray& value) {
    // The size test keeps a lone quote from counting as both ends. Only one matching pair is
    // removed.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

std::optional<int32_t> parseInteger(const QByteArray& text) {
    if (text.isEmpty()) return std::nullopt;
    int digitsAt = 0;
    int base = 10;
    if (text.startsWith("0x") || text.startsWith("0X")) {
        digitsAt = 2;
        base = 16;
    } else if (text.startsWith('$')) {
        digitsAt = 1;
        base = 16;
    }
    bool negative = false;
    // Signs belong to decimal numbers only: "-0x10" fails at its 'x', and "0x-1" at its '-'.
    if (base == 10 && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        digitsAt = 1;
    }
    // A prefix or sign with no digits after it is not a number.
    if (digitsAt >= text.size()) return std::nullopt;
    // 64 bits hold every accepted value with room for the test of the limit.
    uint64_t value = 0;
    // A negative number may be one larger in magnitude, because the lowest 32-bit value is
    // -2147483648.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
    for (qsizetype i = digitsAt; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Testing after every digit keeps value within 32 bits before the next multiplication, so
        // even a very long run of digits cannot wrap around.
        if (value > limit) return std::nullopt;
    }
    if (base == 16) return static_cast<int32_t>(static_cast<uint32_t>(value));
    // The sign is applied in 64 bits, since 2147483648 does not fit a signed 32-bit number before
    // it is negated.
    const int64_t signedValue =
        negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return static_cast<int32_t>(signedValue);
}

}  // namespace

ProfileFile ProfileFile::load(const QString& path) {
    ProfileFile profile;
    profile.path_ = path;
    const QFileInfo info(path);
    // unreadable_ stays false here, which lets save() create the file.
    if (!info.exists()) return profile;
    // A folder, FIFO or device in the file's place is never opened: reading a FIFO would
    // wait for a writer forever.
    if (!info.isFile()) {
        profile.unreadable_ = true;
        return profile;
    }
    // Thrown outside the try block below, whose handler would turn a KioskError into an empty,
    // unreadable profile.
    if (info.size() > kMaxProfileFileBytes)
        throw readRefusal(path, QStringLiteral("the file is %1 bytes, more than the %2 allowed")
                                    .arg(info.size())
                                    .arg(kMaxProfileFileBytes));
    QByteArray bytes;
    try {
        bytes = readBoundedFile(path, kMaxProfileFileBytes);
    } catch (const KioskError&) {
        profile.unreadable_ = true;  // no permission, or replaced since the look above
        return profile;
    }
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        Line line;
        line.text = bytes.mid(at, end - at);
        if (end < bytes.size()) {
            // CR LF counts as one ending, a lone CR or LF as one each: "a\r\n\nb" becomes "a", an
            // empty line and "b", the last without an ending.
            const bool crlf =
                bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
            line.ending = bytes.mid(end, crlf ? 2 : 1);
        }
        at = end + line.ending.size();
        profile.lines_.push_back(std::move(line));
    }
    return profile;
}

std::optional<ProfileFile::Span> ProfileFile::findSection(const QByteArray& section) const {
    const int count = static_cast<int>(lines_.size());
    for (int i = 0; i < count; ++i) {
        const auto name = sectionName(lines_[size_t(i)].text);
        if (!name || name->compare(section, Qt::CaseInsensitive) != 0) continue;
        // The section runs to the next header of whatever name, or to the last line. Blank lines
        // before that header are inside the span.
        int end = i + 1;
        while (end < count && !sectionName(lines_[size_t(end)].text)) ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

// Returns an index into lines_, not an offset within the span, or -1 when no line matches.
int ProfileFile::findKey(const Span& span, const QByteArray& key) const {
    for (int i = span.header + 1; i < span.end; ++i) {
        const auto kv = keyValue(lines_[size_t(i)].text);
        if (kv && kv->key.compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

std::optional<QByteArray> ProfileFile::readRaw(const QString& section, const QString& key) const {
    // Names go through the same encoding as in writeRaw, so one holding characters GBK lacks is
    // looked up with the '?' it was written with.
    const auto span = findSection(toFileBytes(section.trimmed()));
    if (!span) return std::nullopt;
    const int at = findKey(*span, toFileBytes(key.trimmed()));
    if (at < 0) return std::nullopt;
    // keyValue has a result here, because findKey matched this line through it.
    return unquoted(keyValue(lines_[size_t(at)].text)->value);
}

QString ProfileFile::readString(const QString& section, const QString& key,
                                const QString& def) const {
    const auto raw = readRaw(section, key);
    return raw ? fromGbk(*raw) : def;
}

int32_t ProfileFile::readInteger(const QString& section, const QString& key, int32_t def) const {
    const auto raw = readRaw(section, key);
    if (!raw) return def;
    // The quotes are already gone, so "12" in quotes reads as 12.
    return parseInteger(*raw).value_or(def);
}

bool ProfileFile::hasSection(const QString& section) const {
    return findSection(toFileBytes(section.trimmed())).has_value();
}

void ProfileFile::writeString(const QString& section, const QString& key, const QString& value) {
    writeRaw(section, key, toFileBytes(value));
}

void ProfileFile::writeInteger(const QString& section, const QString& key, int64_t value) {
    writeRaw(section, key, QByteArray::number(static_cast<qlonglong>(value)));
}

QByteArray ProfileFile::newLineEnding() const {
    // Only a last line can lack an ending, so this is the first line's, or CR LF when no line has
    // one.
    for (const Line& line : lines_)
        if (!line.ending.isEmpty()) return line.ending;
    return QByteArrayLiteral("\r\n");
}

// index runs from 0 to the number of lines, the latter appending. Adding "k=1" to a file that is
// just "[a]" gives "[a]\r\nk=1\r\n".
void ProfileFile::insertLine(int index, const QByteArray& text) {
    const QByteArray eol = newLineEnding();
    // A last line without its ending gets one before anything follows it.
    if (index > 0 && lines_[size_t(index - 1)].ending.isEmpty())
        lines_[size_t(index - 1)].ending = eol;
    lines_.insert(lines_.begin() + index, Line{text, eol});
}

void ProfileFile::writeRaw(const QString& section, const QString& key, const QByteArray& value) {
    QByteArray clean = value;
    // A line break left in the value would split it into two lines at the next load.
    clean.replace('\r', ' ').replace('\n', ' ');
    const QByteArray sectionBytes = toFileBytes(section.trimmed());
    const QByteArray keyBytes = toFileBytes(key.trimmed());

    const auto span = findSection(sectionBytes);
    if (!span) {
        if (!lines_.empty()) insertLine(static_cast<int>(lines_.size()), QByteArray());
        insertLine(static_cast<int>(lines_.size()), '[' + sectionBytes + ']');
        insertLine(static_cast<int>(lines_.size()), keyBytes + '=' + clean);
        return;
    }
    const int at = findKey(*span, keyBytes);
    if (at >= 0) {
        // The key is taken from the old line, but blanks around it and the '=' are dropped: "
        // Port = 1" set to 2 under the name "port" becomes "Port=2".
        lines_[size_t(at)].text = keyValue(lines_[size_t(at)].text)->key + '=' + clean;
        return;
    }
    // Steps back over the blank lines at the section's end, so the new key joins the others and
    // the gap before the next header stays. The header is the lower bound: in an empty section the
    // key goes right below it.
    int after = span->end;
    while (after - 1 > span->header && trimmed(lines_[size_t(after - 1)].text).isEmpty()) --after;
    insertLine(after, keyBytes + '=' + clean);
}

QByteArray ProfileFile::toBytes() const {
    QByteArray out;
    for (const Line& line : lines_) out += line.text + line.ending;
    return out;
}

void ProfileFile::save() const {
    // The file is looked at again at this moment; one that does not exist passes the test and is
    // created, unless load found it unreadable.
    const QFileInfo info(path_);
    // The rename would replace a read-only file; the profile functions refuse it.
    if (unreadable_ || (info.exists() && (!info.isFile() || !info.isWritable())))
        throw writeRefusal(info.absoluteFilePath());
    writeFileAtomically(path_, toBytes());
}
