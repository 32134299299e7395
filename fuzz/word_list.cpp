// Word lists (word.dat, word1.dat, word2.dat): the lines the kiosk keeps, and the picks.
#include <algorithm>

#include "fuzzsupport.h"
#include "prediction/libraries.h"

// Parses the input as a word list, then picks words from it with twoed off and on. Lines must hold
// no newline and at least one character above U+0020. The first pick must come from the list, or
// be empty when the list is; a second exists exactly when twoed is false.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = inputBytes(data, size);
    const QStringList lines = parseWordList(bytes);
    FUZZ_CHECK(lines.size() <= bytes.count('\n') + 1);
    for (const QString& line : lines) {
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')));
        FUZZ_CHECK(
            std::any_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() > 0x20; }));
    }
    uint32_t state = size ? data[0] : 0;
    // A single line gives mid(0), so half is empty only when lines is.
    const QStringList half = lines.mid(lines.size() / 2);
    for (bool twoed : {false, true}) {
        const WordPick pick = pickWords(lines, half, lines, twoed, size % 2, state);
        FUZZ_CHECK(lines.isEmpty() ? pick.word1.isEmpty() : lines.contains(pick.word1));
        FUZZ_CHECK(pick.word2.has_value() == !twoed);
    }
    return 0;
}
