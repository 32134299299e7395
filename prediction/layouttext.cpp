/*
 * Writes a BoardLayout as six lines of text and reads such text back. layoutFromText walks the
 * lines and leaves each assignment to setLayoutField, which checks all its numbers before it
 * touches the layout. Errors travel outward: setLayoutField words the reason, and layoutFromText
 * puts the line number in front.
 */
#include "prediction/layouttext.h"

#include <array>

#include <QRegularExpression>
#include <QStringList>

namespace {

struct LayoutKey {
    const char* key;
    int count;
};
// The count also tells setLayoutField what the numbers mean: 3 marks a word, whose last number is
// a size. A key added here needs its own branch there, since the final else stores whatever
// remains as word2.
constexpr std::array<LayoutKey, 6> kFields{
    {{"face1", 4}, {"face2", 4}, {"baby", 4}, {"twin", 4}, {"word1", 3}, {"word2", 3}}};

}  // namespace

QString layoutToText(const BoardLayout& layout) {
    // The width of -5 pads the key on its right, so "baby" becomes "baby  = " and the equals signs
    // line up.
    auto place = [](const char* key, const Placement& p) {
        return QStringLiteral("%1 = %2 %3 %4 %5\n")
            .arg(QLatin1String(key), -5)
            .arg(p.Left)
            .arg(p.Top)
            .arg(p.Width)
            .arg(p.Height);
    };
    auto word = [](const char* key, const WordPos& p, uint8_t size) {
        return QStringLiteral("%1 = %2 %3 %4\n")
            .arg(QLatin1String(key), -5)
            .arg(p.X)
            .arg(p.Y)
            .arg(size);
    };
    return place("face1", layout.Face1Place) + place("face2", layout.Face2Place) +
           place("baby", layout.BabyPlace) + place("twin", layout.TwinPlace) +
           word("word1", layout.Word1Pos, layout.Word1Size) +
           word("word2", layout.Word2Pos, layout.Word2Size);
}

bool setLayoutField(BoardLayout& layout, const QString& key, const QString& numbers,
                    QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    // Zero means the key was not found, which works because every key in kFields takes at least
    // three numbers.
    int count = 0;
    for (const LayoutKey& f : kFields)
        if (key == QLatin1String(f.key)) count = f.count;
    if (count == 0) return fail(QStringLiteral("unknown layout key \"%1\"").arg(key));
    // Blanks and commas separate in any mix: "10, 20 30,40" gives four parts. Skipping empty parts
    // drops the piece that a space after the equals sign would leave.
    const QStringList parts =
        numbers.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return fail(
            QStringLiteral("%1 takes %2 numbers, got %3").arg(key).arg(count).arg(parts.size()));
    std::array<uint16_t, 4> v{};
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const uint value = parts[i].toUInt(&ok);
        // Only a word's third number is held to 8 bits. A size of 256 has to be refused here, as
        // the uint8_t cast below would store it as 0.
        const uint limit = (count == 3 && i == 2) ? 255u : 65535u;
        if (!ok || value > limit)
            return fail(QStringLiteral("%1: \"%2\" is not a number from 0 to %3")
                            .arg(key, parts[i])
                            .arg(limit));
        v[size_t(i)] = uint16_t(value);
    }
    const Placement place{v[0], v[1], v[2], v[3]};
    if (key == QLatin1String("face1"))
        layout.Face1Place = place;
    else if (key == QLatin1String("face2"))
        layout.Face2Place = place;
    else if (key == QLatin1String("baby"))
        layout.BabyPlace = place;
    else if (key == QLatin1String("twin"))
        layout.TwinPlace = place;
    else if (key == QLatin1String("word1")) {
        layout.Word1Pos = {v[0], v[1]};
        layout.Word1Size = uint8_t(v[2]);
    } else {
        layout.Word2Pos = {v[0], v[1]};
        layout.Word2Size = uint8_t(v[2]);
    }
    return true;
}

std::optional<BoardLayout> layoutFromText(const QString& text, QString* error) {
    BoardLayout layout;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        // Splits at the first equals sign; a second one lands among the numbers and is refused
        // there. When a key appears twice, the later line wins.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        QString lineError;
        if (eq < 0) {
            lineError = QStringLiteral("expected \"key = numbers\"");
        } else if (setLayoutField(layout, line.left(eq).trimmed(), line.mid(eq + 1), &lineError)) {
            continue;
        }
        // Blank and comment lines are counted too, so the number matches the line an editor shows.
        if (error) *error = QStringLiteral("line %1: %2").arg(n + 1).arg(lineError);
        return std::nullopt;
    }
    return layout;
}
