// `velmora-tool head-outline FILE`: draws the head outline the kiosk carries as a resource
// (resources/headoutline.jpg is this command's output), and the demo folder's camera choice.
#include <cstdio>
#include <exception>
#include <stdexcept>

#include <QFile>

#include "capture/democamera.h"
#include "capture/headoutline.h"
#include "platform/profilefile.h"
#include "platform/settings.h"
#include "tools/command.h"

namespace {

int writeHeadOutline(const QStringList& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: velmora-tool head-outline FILE\n");
        return 2;
    }
    try {
        const QByteArray jpeg = headOutlineJpeg();
        QFile file(args[0]);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.flush()) {
            std::fprintf(stderr, "velmora-tool: cannot write %s\n", qPrintable(args[0]));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-tool: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The demo folder runs on the demo camera, since a demo machine rarely has one. Written into
// whatever config.dat the other parts left, keeping their sections.
void writeDemoCamera(const QString& dir) {
    ProfileFile config = ProfileFile::load(settingsFilePath(dir));
    KioskSettings demo;
    demo.cameraSource = QString::fromLatin1(DemoCamera::kSourceId);
    demo.cameraFormat = DemoCamera::format().key();
    demo.writeCamera(config);
    config.save();
}

const ToolCommandRegistrar headOutlineCommand(
    {"head-outline", "FILE  draw the head outline picture (932 x 1356 baseline JPEG)",
     writeHeadOutline});
const DemoWriterRegistrar demoCameraWriter({900, "camera choice (config.dat [Camera])",
                                            writeDemoCamera});

}  // namespace
