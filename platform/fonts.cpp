/*
 * Fonts are requested under the Chinese name and reach a real face through Qt's substitution
 * table, so installSongSubstitute has to run before text is laid out. Fontconfig knows nothing of
 * that table, so the hinting query names the substitute face itself. Picture fonts are the
 * ordinary ones plus that hinting.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

namespace {
// The hinting fontconfig gives the Song face, as Qt reads it for an unscaled application.
QFont::HintingPreference fontconfigHinting() {
    QFont::HintingPreference preference = QFont::PreferDefaultHinting;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return preference;
    const QByteArray family = songSubstituteFamily().toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    // Both substitutions must come before FcFontMatch: they apply the configuration's rules and
    // fill in defaults the match relies on.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        // These values stand when the matched pattern lacks the property, giving full hinting.
        FcBool hinting = FcTrue;
        int style = FC_HINT_FULL;
        FcPatternGetBool(match, FC_HINTING, 0, &hinting);
        FcPatternGetInteger(match, FC_HINT_STYLE, 0, &style);
        // Either setting turns hinting off: hinting false with style full still gives
        // PreferNoHinting.
        if (!hinting || style == FC_HINT_NONE)
            preference = QFont::PreferNoHinting;
        else if (style == FC_HINT_SLIGHT)
            preference = QFont::PreferVerticalHinting;
        else
            preference = QFont::PreferFullHinting;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return preference;
}
}  // namespace

QString songFamily() {
    return QStringLiteral("宋体");
}

QString songSubstituteFamily() {
    return QStringLiteral("AR PL UMing CN");
}

void installSongSubstitute() {
    const QString song = songSubstituteFamily();
    QFont::insertSubstitution(songFamily(), song);
    QFont::insertSubstitution(QStringLiteral("SimSun"), song);
}

QFont songFont(int pixelSize, bool bold) {
    QFont font(songFamily());
    font.setPixelSize(pixelSize);
    if (bold) font.setBold(true);
    return font;
}

QFont pictureFont(int pixelSize, bool bold) {
    // Queried once, at the first call; later fontconfig changes need a restart.
    static const QFont::HintingPreference hinting = fontconfigHinting();
    QFont font = songFont(pixelSize, bold);
    font.setHintingPreference(hinting);
    return font;
}
