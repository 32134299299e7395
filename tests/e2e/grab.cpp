// Saves a picture of the whole X screen (DISPLAY) to a PNG file, or prints the clipboard's
// text, for the whole-program tests.
#include <cstdio>

#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-grab FILE.png | --clipboard\n");
        return 2;
    }
    if (qstrcmp(argv[1], "--clipboard") == 0) {
        // A message box copies its caption and text on Ctrl+C; this is how a test reads it.
        const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        return text.isEmpty() ? 1 : 0;
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
