#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a printer says of its paper, ribbon, ink or toner: the levels CUPS keeps for a queue
// (marker-names, marker-types, marker-levels, marker-low-levels, set by the queue's backend:
// an IPP printer's supplies, a dye-sublimation backend's ribbon) and the state reasons that
// call a supply low (media-low, marker-supply-low, toner-low, ink-low). One rule for what is
// low and one wording of it: the kiosk's notice to the attendant, `velmora-tool check` and
// the accounts report take theirs from here. No widgets.

struct SupplyLevel {
    QString name;  // marker-names, or the state reason ("media-low") that told of it
    QString type;  // marker-types ("ribbonWax", "ink", "toner"...), or "reason" for a reason
    // Percent 0..100; negative where the printer gives no figure (IPP: -1 not available,
    // -2 unknown, -3 some left), and for a reason.
    int level = -1;
    int lowLevel = -1;         // the level the printer calls low (marker-low-levels); -1: not told
    bool reportedLow = false;  // a state reason says it is low

    bool operator==(const SupplyLevel&) const = default;
};

// Whether the printer calls it low: a state reason says so, or its level is at or under the
// printer's low level (kDefaultLowPercent where the printer gives none). A waste container
// (wasteToner...) fills up rather than runs low: never.
constexpr int kDefaultLowPercent = 10;
bool isLow(const SupplyLevel& supply);

// The supplies of a queue's answer: one for each marker, one for each -low reason (at every
// level, -report too: a low supply stops nothing, and the notice is calm). Short lists leave
// the figures of those markers untold.
QList<SupplyLevel> suppliesOf(const QStringList& names, const QStringList& types,
                              const QList<int>& levels, const QList<int>& lowLevels,
                              const QStringList& printerReasons);

// The attendant's notice of what is low on printer (a queue's name), in Chinese: which
// printer, what runs low and what to prepare. Empty when nothing is low.
QString supplyNotice(const QString& printer, const QList<SupplyLevel>& supplies);

// The levels for the owner's and the technician's tools, in English: "Ribbon (ribbonWax)
// 8%, low at 10%: LOW; media-low: LOW". Empty for no supplies.
QString supplyLevelsText(const QList<SupplyLevel>& supplies);
