/*
 * Runs the registered benchmarks inside one Qt widgets application, once the display platform,
 * camera environment and fonts they share are set up.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "platform/fonts.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The camera benchmarks' virtual cameras (bench_camera.cpp); GStreamer reads these once.
    QTemporaryDir cameras;
    // A caller who sets VELMORA_VIRTUAL_CAMERAS keeps all three variables untouched; otherwise the
    // registry and camera paths point into a temporary folder, deleted when main returns.
    if (qEnvironmentVariableIsEmpty("VELMORA_VIRTUAL_CAMERAS")) {
        qputenv("GST_PLUGIN_PATH", VELMORA_BUILD_DIR "/gstplugins");
        qputenv("GST_REGISTRY", cameras.filePath(QStringLiteral("registry.bin")).toLocal8Bit());
        qputenv("VELMORA_VIRTUAL_CAMERAS",
                cameras.filePath(QStringLiteral("cameras.txt")).toLocal8Bit());
    }
    QApplication app(argc, argv);  // widgets: the start-up benchmark shows the main form
    installSongSubstitute();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
