#pragma once

// The parts of velmora-tool check (tools/cmd_check.cpp), a file for each kind of file the
// kiosk reads: check_pictures.cpp, check_sounds.cpp, check_config.cpp, check_records.cpp
// (out.dat and prints.db), check_templates.cpp, check_words.cpp, check_archive.cpp. Each
// judges a file with the kiosk's own reader for it and adds its findings to the report.

#include <array>
#include <cstdint>
#include <vector>

#include <QSize>
#include <QString>
#include <QStringList>

#include "platform/settings.h"
#include "prediction/boardlayout.h"

namespace check {

struct Finding {
    QString file;  // relative to the checked folder
    QString text;
    bool note = false;
};

class Report {
  public:
    void problem(const QString& file, const QString& text) { list_.push_back({file, text, false}); }
    void note(const QString& file, const QString& text) { list_.push_back({file, text, true}); }
    void append(const std::vector<Finding>& more) {
        list_.insert(list_.end(), more.begin(), more.end());
    }
    const std::vector<Finding>& findings() const { return list_; }

  private:
    std::vector<Finding> list_;
};

inline QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

inline QString sizeText(const QSize& size) {
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// What the template libraries hold, for the checks of the word lists and the archive.
struct BoardFacts {
    int library;  // 1..3
    QString file;
    BoardLayout layout;
    QSize size;
};

struct Libraries {
    std::array<QStringList, 7> entries;
    std::vector<BoardFacts> boards;
    int containers = 0;
};

void checkScreenPictures(Report& report, const QString& dir);
void checkSounds(Report& report, const QString& dir);
// config.dat's values as the kiosk reads them, for the later checks.
KioskSettings checkConfig(Report& report, const QString& dir);
void checkStats(Report& report, const QString& dir);
void checkJournal(Report& report, const QString& dir);
Libraries checkLibraries(Report& report, const QString& dir, const KioskSettings& settings);
void checkWordLists(Report& report, const QString& dir, const std::vector<BoardFacts>& boards);
void checkArchive(Report& report, const QString& dir, const KioskSettings& settings,
                  const Libraries& libs);

}  // namespace check
