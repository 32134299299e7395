/*
 * Turns the printer's parallel marker lists and its state reasons into one list of supplies, then
 * into text. suppliesOf builds the list, and both supplyNotice and supplyLevelsText ask isLow
 * about each entry, so the two texts cannot disagree on what is low. Entries made from a reason
 * carry the type "reason", which the text functions use to tell them from markers.
 */
#include "printing/supplies.h"

#include <algorithm>

namespace {

// What a supply is, in the attendant's words: what runs low and what to prepare.
struct SupplyWords {
    QString what;
    QString prepare;
};

// Type and name are searched together in lower case and the first hit wins, so the order of the
// tests is part of the rule. A reason entry is found by its name: "reason media-low" contains
// "media" and gives the words for paper.
SupplyWords wordsOf(const SupplyLevel& supply) {
    const QString said = (supply.type + QLatin1Char(' ') + supply.name).toLower();
    const auto has = [&said](const char* word) { return said.contains(QLatin1String(word)); };
    // A ribbon first: an "inkRibbon" is a ribbon.
    if (has("ribbon")) return {QStringLiteral("色带"), QStringLiteral("新的色带")};
    if (has("toner")) return {QStringLiteral("碳粉"), QStringLiteral("新的碳粉盒")};
    if (has("marker-supply"))
        return {QStringLiteral("墨水或色带"), QStringLiteral("新的墨盒或色带")};
    if (has("ink")) return {QStringLiteral("墨水"), QStringLiteral("新的墨盒")};
    if (has("media") || has("paper")) return {QStringLiteral("纸张"), QStringLiteral("纸张")};
    return {QStringLiteral("耗材“%1”").arg(supply.name), QStringLiteral("新的耗材")};
}

// "media-low-report" -> "media-low"; empty for a reason that calls nothing low.
QString lowReason(const QString& reason) {
    // At most one suffix is cut, and the rest must end in "-low": "media-empty-error" becomes
    // "media-empty" and so gives an empty string.
    QString keyword = reason;
    for (const char* suffix : {"-report", "-warning", "-error"})
        if (keyword.endsWith(QLatin1String(suffix))) {
            keyword.chop(int(qstrlen(suffix)));
            break;
        }
    return keyword.endsWith(QLatin1String("-low")) ? keyword : QString();
}

}  // namespace

bool isLow(const SupplyLevel& supply) {
    if (supply.type.startsWith(QLatin1String("waste"), Qt::CaseInsensitive)) return false;
    if (supply.reportedLow) return true;
    // Negative levels are codes, not amounts; without this line -1 would count as under 10
    // percent.
    if (supply.level < 0) return false;
    // A low level of 0 counts as given: level 5 is then not low, while with -1 the default applies
    // and 5 <= 10 is low.
    return supply.level <= (supply.lowLevel >= 0 ? supply.lowLevel : kDefaultLowPercent);
}

QList<SupplyLevel> suppliesOf(const QStringList& names, const QStringList& types,
                              const QList<int>& levels, const QList<int>& lowLevels,
                              const QStringList& printerReasons) {
    QList<SupplyLevel> supplies;
    for (qsizetype i = 0; i < names.size(); ++i) {
        SupplyLevel s;
        s.name = names[i];
        s.type = types.value(i);
        // names sets the number of entries. With two names and one level the second entry gets -1,
        // and figures beyond the last name are ignored.
        s.level = levels.value(i, -1);
        s.lowLevel = lowLevels.value(i, -1);
        supplies << s;
    }
    for (const QString& reason : printerReasons) {
        const QString keyword = lowReason(reason);
        if (keyword.isEmpty()) continue;
        // "media-low-report" and "media-low-warning" both shorten to "media-low"; only the first
        // makes an entry.
        const bool known =
            std::any_of(supplies.cbegin(), supplies.cend(),
                        [&keyword](const SupplyLevel& s) { return s.name == keyword; });
        if (known) continue;
        SupplyLevel s;
        s.name = keyword;
        s.type = QStringLiteral("reason");
        s.reportedLow = true;
        supplies << s;
    }
    return supplies;
}

QString supplyNotice(const QString& printer, const QList<SupplyLevel>& supplies) {
    QStringList parts, told;
    // A printer that names the low marker also says marker-supply-low: the marker tells more.
    const bool markerLow = std::any_of(
        supplies.cbegin(), supplies.cend(),
        [](const SupplyLevel& s) { return s.type != QLatin1String("reason") && isLow(s); });
    for (const SupplyLevel& supply : supplies) {
        if (!isLow(supply)) continue;
        // With a ribbon at 8 percent and the reasons marker-supply-low and media-low, the ribbon
        // and the paper are told. The media reason is kept because a low marker says nothing of
        // paper.
        if (markerLow && supply.type == QLatin1String("reason") &&
            supply.name != QLatin1String("media-low"))
            continue;
        const SupplyWords words = wordsOf(supply);
        // Supplies sharing the same words give one sentence, with the percentage of the first low
        // one in the list.
        if (told.contains(words.what)) continue;  // a ribbon's level and its reason: once
        told << words.what;
        const QString left =
            supply.level >= 0 ? QStringLiteral("（剩 %1%）").arg(supply.level) : QString();
        parts << words.what + QStringLiteral("快用完了") + left + QStringLiteral("，请准备") +
                     words.prepare;
    }
    if (parts.isEmpty()) return QString();
    return QStringLiteral("打印机“%1”的").arg(printer) + parts.join(QStringLiteral("；")) +
           QStringLiteral("。");
}

QString supplyLevelsText(const QList<SupplyLevel>& supplies) {
    QStringList parts;
    for (const SupplyLevel& supply : supplies) {
        QString part = supply.name;
        if (supply.type != QLatin1String("reason") && !supply.type.isEmpty())
            part += QStringLiteral(" (%1)").arg(supply.type);
        // Of the negative codes only -3 has its own words; the others read "level unknown". A
        // reason has no level to speak of, so nothing is added for it.
        if (supply.level >= 0)
            part += QStringLiteral(" %1%").arg(supply.level);
        else if (supply.type != QLatin1String("reason"))
            part += supply.level == -3 ? QStringLiteral(" some left")
                                       : QStringLiteral(" level unknown");
        // The default limit is not shown: level 8 without a printer's limit reads " 8%: LOW".
        if (supply.lowLevel >= 0) part += QStringLiteral(", low at %1%").arg(supply.lowLevel);
        if (isLow(supply)) part += QStringLiteral(": LOW");
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}
