#include "platform/gbk.h"

#include <cerrno>

#include <iconv.h>

namespace {

// Converts with iconv; on an illegal or truncated sequence either stops (strict) or writes
// the replacement and skips one input byte.
std::optional<QByteArray> convert(const char* to, const char* from, const QByteArray& input,
                                  const QByteArray& replacement) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure as (iconv_t)-1: the integer-to-pointer cast is its interface.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    QByteArray out;
    out.reserve(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    char buffer[4096];
    bool ok = true;
    while (inLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<qsizetype>(dst - buffer));
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (replacement.isEmpty()) {
            ok = false;
            break;
        }
        out.append(replacement);
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

std::optional<QString> decodeGbk(const QByteArray& bytes) {
    const auto utf8 = convert("UTF-8", "GBK", bytes, QByteArray());
    if (!utf8) return std::nullopt;
    return QString::fromUtf8(*utf8);
}

QString fromGbk(const QByteArray& bytes) {
    const auto utf8 = convert("UTF-8", "GBK", bytes, QByteArrayLiteral("\xEF\xBF\xBD"));
    return utf8 ? QString::fromUtf8(*utf8) : QString();
}

std::optional<QByteArray> encodeGbk(const QString& text) {
    return convert("GBK", "UTF-8", text.toUtf8(), QByteArray());
}
