#include "platform/fonts.h"

#include <QFont>
#include <QString>

void installSongSubstitute() {
    const QString song = QStringLiteral("AR PL UMing CN");
    QFont::insertSubstitution(QStringLiteral("宋体"), song);
    QFont::insertSubstitution(QStringLiteral("SimSun"), song);
}
