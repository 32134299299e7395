// velmora-tool check: config.dat, read through the kiosk's profile reader.
#include "tools/check.h"

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/errors.h"
#include "platform/profilefile.h"
#include "printing/printlayout.h"
#include "tools/preview.h"

namespace check {

namespace {

const std::map<QString, QStringList>& knownKeys() {
    static const std::map<QString, QStringList> keys{
        {QStringLiteral("boardid"),
         {QStringLiteral("BoardId1"), QStringLiteral("BoardId2"), QStringLiteral("BoardId3"),
          QStringLiteral("BoardId4")}},
        {QStringLiteral("babyid"),
         {QStringLiteral("BabyId1"), QStringLiteral("BabyId2"), QStringLiteral("BabyId3"),
          QStringLiteral("BabyId4")}},
        {QStringLiteral("print"),
         {QStringLiteral("PrintLeftMargin"), QStringLiteral("PrintTopMargin"),
          QStringLiteral("PrintRightMargin"), QStringLiteral("PrintBottomMargin"),
          QStringLiteral("PaperType"), QStringLiteral("PostPrintId"),
          QStringLiteral("FullResolution")}},
        {QStringLiteral("camera"), {QStringLiteral("Source"), QStringLiteral("Format")}},
        {QStringLiteral("printer"),
         {QStringLiteral("Name"), QStringLiteral("Resolution"), QStringLiteral("A6"),
          QStringLiteral("A5"), QStringLiteral("A4")}},
        {QStringLiteral("accounts"), {QStringLiteral("Server"), QStringLiteral("Kiosk")}},
    };
    return keys;
}

// Section and key names as they stand in the file; the values are read through the kiosk's
// own profile reader, never here.
std::vector<std::pair<QString, QString>> profileNames(const QByteArray& bytes) {
    std::vector<std::pair<QString, QString>> names;
    QString section;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[') && line.contains(']')) {
            section = QString::fromLatin1(line.mid(1, line.indexOf(']') - 1)).trimmed();
            names.emplace_back(section, QString());
        } else if (!section.isEmpty() && !line.startsWith(';') && line.contains('=')) {
            names.emplace_back(section,
                               QString::fromLatin1(line.left(line.indexOf('=')).trimmed()));
        }
    }
    return names;
}

}  // namespace

Settings checkConfig(Report& report, const QString& dir) {
    Settings settings;
    const QString name = QStringLiteral("config.dat");
    const QString path = dir + name;
    if (!QFileInfo(path).isFile()) {
        report.note(name, QStringLiteral("missing: every setting takes its default"));
        return settings;
    }
    QFile raw(path);
    if (!raw.open(QIODevice::ReadOnly)) {
        report.problem(name, QStringLiteral("cannot be read: ") + raw.errorString());
        return settings;
    }
    const ProfileFile ini = ProfileFile::load(path);

    for (const auto& [section, key] : profileNames(raw.readAll())) {
        const auto known = knownKeys().find(section.toLower());
        if (known == knownKeys().end()) {
            if (key.isEmpty())
                report.note(name,
                            QStringLiteral("unknown section [%1] (the kiosk does not read it)")
                                .arg(section));
        } else if (!key.isEmpty() && !known->second.contains(key, Qt::CaseInsensitive)) {
            report.note(name, QStringLiteral("unknown key %1 in [%2] (the kiosk does not read it)")
                                  .arg(key, section));
        }
    }

    // The kiosk takes the default for a value that is not a whole number; two different
    // defaults tell that case from a value that happens to equal the default.
    auto integer = [&](const QString& section, const QString& key,
                       const QString& defMeaning) -> std::optional<int32_t> {
        if (!ini.readRaw(section, key)) return std::nullopt;
        const int32_t a = ini.readInteger(section, key, 0), b = ini.readInteger(section, key, 1);
        if (a != b) {
            report.problem(
                name, QStringLiteral("[%1] %2=%3 is not a whole number: the kiosk uses %4")
                          .arg(section, key, quoted(ini.readString(section, key, {})), defMeaning));
            return std::nullopt;
        }
        return a;
    };

    const QString boards = QStringLiteral("BoardId"), babies = QStringLiteral("BabyId");
    for (int n = 1; n <= 4; ++n) {
        const QString key = boards + QString::number(n);
        if (const auto v = integer(boards, key, QStringLiteral("0"))) {
            settings.boardId[size_t(n - 1)] = uint16_t(*v);
            if (*v < 0 || *v > 65535)
                report.problem(name,
                               QStringLiteral("[BoardId] %1=%2 is outside 0..65535: read as %3")
                                   .arg(key)
                                   .arg(*v)
                                   .arg(uint16_t(*v)));
        }
    }
    for (int n = 1; n <= 4; ++n) {
        const QString key = babies + QString::number(n);
        if (const auto v = integer(babies, key, QStringLiteral("0"))) {
            settings.babyId[size_t(n - 1)] = *v;
            if (*v < 0)
                report.problem(name, QStringLiteral("[BabyId] %1=%2 is negative: the kiosk starts "
                                                    "data%3 again at its first picture")
                                         .arg(key)
                                         .arg(*v)
                                         .arg(n));
        }
    }

    const QString print = QStringLiteral("Print");
    PrintMargins margins;
    const std::array<std::pair<const char*, int32_t*>, 4> marginKeys{
        {{"PrintLeftMargin", &margins.left},
         {"PrintTopMargin", &margins.top},
         {"PrintRightMargin", &margins.right},
         {"PrintBottomMargin", &margins.bottom}}};
    bool marginsRead = true;
    for (const auto& [key, field] : marginKeys) {
        if (const auto v = integer(print, QLatin1String(key), QStringLiteral("10"))) {
            *field = *v;
            if (*v < 0) {
                report.problem(
                    name,
                    QStringLiteral("[Print] %1=%2 mm is negative").arg(QLatin1String(key)).arg(*v));
                marginsRead = false;
            }
        }
    }
    uint8_t paper = 1;
    if (const auto v = integer(print, QStringLiteral("PaperType"), QStringLiteral("1 (A6)"))) {
        paper = uint8_t(*v);
        if (paper < 1 || paper > 3)
            report.problem(name, QStringLiteral("[Print] PaperType=%1 is read as %2, not 1 (A6), "
                                                "2 (A5) or 3 (A4): the kiosk prints on A4")
                                     .arg(*v)
                                     .arg(paper));
    }
    if (marginsRead) {
        // The print job lays the screen result out with these margins; where nothing fits,
        // every print would be refused.
        try {
            computePrintLayout(paperFor(paper), margins, 300, kResultBox);
        } catch (const KioskError& e) {
            report.problem(name, QStringLiteral("the print margins %1/%2/%3/%4 mm leave no room on "
                                                "the paper: %5")
                                     .arg(margins.left)
                                     .arg(margins.top)
                                     .arg(margins.right)
                                     .arg(margins.bottom)
                                     .arg(e.text()));
        }
    }
    if (const auto v =
            integer(print, QStringLiteral("PostPrintId"), QStringLiteral("0 (archive slot 0)"))) {
        settings.postPrintId = uint8_t(*v);
        if (settings.postPrintId > 9)
            report.problem(name, QStringLiteral("[Print] PostPrintId=%1 is read as %2, outside the "
                                                "archive slots 0..9")
                                     .arg(*v)
                                     .arg(settings.postPrintId));
    }

    integer(print, QStringLiteral("FullResolution"),
            QStringLiteral("0 (the screen picture stretched)"));

    const QString printer = QStringLiteral("Printer");
    if (const auto v = integer(printer, QStringLiteral("Resolution"), QStringLiteral("300")))
        if (*v <= 0)
            report.problem(name, QStringLiteral("[Printer] Resolution=%1 is not a positive number: "
                                                "PDF prints are made at 300 dpi")
                                     .arg(*v));
    const QString format = ini.readString(QStringLiteral("Camera"), QStringLiteral("Format"), {});
    static const QRegularExpression formatForm(QStringLiteral(R"(^\d+x\d+@\d+(\.\d+)?$)"));
    if (!format.isEmpty() && !formatForm.match(format).hasMatch())
        report.note(name, QStringLiteral("[Camera] Format=%1 is not WIDTHxHEIGHT@FPS: the camera "
                                         "keeps its own format")
                              .arg(quoted(format)));
    return settings;
}

}  // namespace check
