// velmora-tool check: config.dat, read through the kiosk's profile reader and judged by its
// table of keys (platform/settings.cpp).
#include "tools/check.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/errors.h"
#include "platform/profilefile.h"
#include "platform/settings.h"
#include "printing/printlayout.h"
#include "tools/preview.h"

namespace check {

namespace {

bool sameName(const char* known, const QString& name) {
    return name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
}

bool knownSection(const QString& section) {
    return std::any_of(settingKeys().begin(), settingKeys().end(),
                       [&](const SettingKey& k) { return sameName(k.section, section); });
}

bool knownKey(const QString& section, const QString& key) {
    return std::any_of(settingKeys().begin(), settingKeys().end(), [&](const SettingKey& k) {
        return sameName(k.section, section) && sameName(k.key, key);
    });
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

KioskSettings checkConfig(Report& report, const QString& dir) {
    const QString name = QStringLiteral("config.dat");
    const QString path = settingsFilePath(dir);
    if (!QFileInfo(path).isFile()) {
        report.note(name, QStringLiteral("missing: every setting takes its default"));
        return KioskSettings();
    }
    QFile raw(path);
    if (!raw.open(QIODevice::ReadOnly)) {
        report.problem(name, QStringLiteral("cannot be read: ") + raw.errorString());
        return KioskSettings();
    }
    const ProfileFile ini = ProfileFile::load(path);

    for (const auto& [section, key] : profileNames(raw.readAll())) {
        if (!knownSection(section)) {
            if (key.isEmpty())
                report.note(name,
                            QStringLiteral("unknown section [%1] (the kiosk does not read it)")
                                .arg(section));
        } else if (!key.isEmpty() && !knownKey(section, key)) {
            report.note(name, QStringLiteral("unknown key %1 in [%2] (the kiosk does not read it)")
                                  .arg(key, section));
        }
    }

    // Every key of the kiosk's table. The kiosk takes the default for a value that is not a
    // whole number; two different defaults tell that case from a value that happens to equal
    // the default.
    for (const SettingKey& k : settingKeys()) {
        const QString section = QString::fromLatin1(k.section), key = QString::fromLatin1(k.key);
        const QString written = QStringLiteral("[%1] %2=").arg(section, key);
        if (k.kind == SettingKey::Kind::Text) {
            const QString text = ini.readString(section, key, {});
            if (*k.form && !text.isEmpty() &&
                !QRegularExpression(QString::fromLatin1(k.form)).match(text).hasMatch())
                report.note(name, written + QString::fromLatin1(k.unlike).replace(
                                                QLatin1String("%1"), quoted(text)));
            continue;
        }
        if (!ini.readRaw(section, key)) continue;
        const int32_t a = ini.readInteger(section, key, 0), b = ini.readInteger(section, key, 1);
        if (a != b) {
            report.problem(name, written + QStringLiteral("%1 is not a whole number: the kiosk "
                                                          "uses %2")
                                               .arg(quoted(ini.readString(section, key, {})),
                                                    QString::fromLatin1(k.defaultMeaning)));
        } else if (!k.inRange(a)) {
            report.problem(name,
                           written + QString::fromLatin1(k.outside)
                                         .replace(QLatin1String("%1"), QString::number(a))
                                         .replace(QLatin1String("%2"), QString::number(k.keep(a))));
        }
    }

    KioskSettings settings = KioskSettings::read(ini);
    const PrintMargins margins{settings.printLeftMargin, settings.printTopMargin,
                               settings.printRightMargin, settings.printBottomMargin};
    // A negative margin is a problem of its own above.
    if (margins.left >= 0 && margins.top >= 0 && margins.right >= 0 && margins.bottom >= 0) {
        // The print job lays the screen result out with these margins; where nothing fits,
        // every print would be refused.
        try {
            computePrintLayout(paperFor(settings.paperType), margins, 300, kResultBox);
        } catch (const KioskError& e) {
            report.problem(name, QStringLiteral("the print margins %1/%2/%3/%4 mm leave no room on "
                                                "the paper: %5")
                                     .arg(margins.left)
                                     .arg(margins.top)
                                     .arg(margins.right)
                                     .arg(margins.bottom)
                                     .arg(e.detail()));
        }
    }
    return settings;
}

}  // namespace check
