#include "platform/fonts.h"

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
