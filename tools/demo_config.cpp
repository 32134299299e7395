// The demo folder's "config.dat": every setting at its default, plus the choices of the demo
// camera and the PDF printer, and prints composed at full resolution.
#include <QDir>

#include "platform/profilefile.h"
#include "tools/command.h"

namespace {

void writeDemoConfig(const QString& dir) {
    QDir().mkpath(dir);
    // Whatever an earlier writer put in the file stays.
    ProfileFile ini = ProfileFile::load(QDir(dir).filePath(QStringLiteral("config.dat")));
    for (const char* section : {"BoardId", "BabyId"})
        for (int n = 1; n <= 4; ++n)
            ini.writeInteger(QLatin1String(section), QLatin1String(section) + QString::number(n),
                             0);
    const QString print = QStringLiteral("Print");
    for (const char* margin :
         {"PrintLeftMargin", "PrintTopMargin", "PrintRightMargin", "PrintBottomMargin"})
        ini.writeInteger(print, QLatin1String(margin), 10);
    ini.writeInteger(print, QStringLiteral("PaperType"), 1);
    ini.writeInteger(print, QStringLiteral("PostPrintId"), 0);
    // The demo prints at the PDF's resolution rather than the screen picture stretched.
    ini.writeInteger(print, QStringLiteral("FullResolution"), 1);
    ini.writeString(QStringLiteral("Camera"), QStringLiteral("Source"), QStringLiteral("demo"));
    ini.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), QStringLiteral("PDF"));
    ini.writeInteger(QStringLiteral("Printer"), QStringLiteral("Resolution"), 300);
    ini.save();  // KioskError is a std::runtime_error
}

const DemoWriterRegistrar demoConfigWriter({90, "settings (config.dat)", writeDemoConfig});

}  // namespace
