// The demo folder's "config.dat": every setting at its default, plus the choices of the demo
// camera and the PDF printer, and prints composed at full resolution.
#include <QDir>

#include "platform/profilefile.h"
#include "platform/settings.h"
#include "tools/command.h"

namespace {

void writeDemoConfig(const QString& dir) {
    QDir().mkpath(dir);
    // Whatever an earlier writer put in the file stays.
    ProfileFile ini = ProfileFile::load(settingsFilePath(dir));
    KioskSettings demo;
    // The demo prints at the PDF's resolution rather than the screen picture stretched.
    demo.fullResolution = true;
    demo.cameraSource = QStringLiteral("demo");
    demo.printerName = QStringLiteral("PDF");
    demo.writeDemo(ini);
    ini.save();  // KioskError is a std::runtime_error
}

const DemoWriterRegistrar demoConfigWriter({90, "settings (config.dat)", writeDemoConfig});

}  // namespace
