#include "platform/scenescaling.h"

#include <vector>

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include "platform/errors.h"
#include "platform/screenlayout.h"
#include "platform/settings.h"

namespace {
bool fitted = false;
}  // namespace

bool sceneFitted() {
    return fitted;
}

bool sceneFitWanted(const QString& folder) {
    try {
        return KioskSettings::load(folder).screenFit;
    } catch (const KioskError&) {
        return true;  // the start reads the file again and tells the attendant
    }
}

void prepareSceneScaling(int argc, char** argv) {
    // The probe takes the platform's own arguments out of its copy, never out of argv.
    std::vector<char*> copy(argv, argv + argc + 1);
    int probeArgc = argc;
    double scale = 1.0;
    {
        QGuiApplication probe(probeArgc, copy.data());
        if (!sceneFitWanted(QCoreApplication::applicationDirPath())) return;
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        scale = sceneScale(screen->geometry().size());
    }
    fitted = true;
    if (scale == 1.0) return;
    // A factor the desktop set already has made the screen's geometry smaller: ours comes on
    // top of it.
    bool ok = false;
    double desktop = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    if (!ok || desktop <= 0) desktop = 1.0;
    qputenv("QT_SCALE_FACTOR", QByteArray::number(desktop * scale, 'g', 17));
    // Qt would otherwise round a factor such as 1.40625 (1920 x 1080) to a whole number.
    qputenv("QT_SCALE_FACTOR_ROUNDING_POLICY", "PassThrough");
}
