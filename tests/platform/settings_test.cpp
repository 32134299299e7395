// The table of config.dat's keys and KioskSettings, which reads and writes them. The values
// the form saves, byte for byte, are in profilefile_test.cpp's SettingsTest.
#include <functional>

#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/profilefile.h"
#include "platform/settings.h"
#include "support/testutil.h"

namespace {

// The settings of a config.dat holding text.
KioskSettings readConfig(const QByteArray& text) {
    QTemporaryDir dir;
    EXPECT_TRUE(writeFile(settingsFilePath(dir.path()), text));
    return KioskSettings::load(dir.path());
}

// A default-constructed KioskSettings holds the defaults an empty file reads as, but for the
// kiosk's name, which read() takes from the host.
TEST(KioskSettingsTest, AMissingFileReadsAsTheDefaults) {
    QTemporaryDir dir;
    KioskSettings expected;
    expected.accountsKiosk = QSysInfo::machineHostName();
    EXPECT_EQ(KioskSettings::load(dir.path()), expected);
}

// Every key of the table is read: a value of its own, in its range, changes the settings.
// A key listed for the check but never read would fail here.
TEST(KioskSettingsTest, EveryKeyOfTheTableIsRead) {
    const KioskSettings defaults = readConfig(QByteArray());
    for (const SettingKey& key : settingKeys()) {
        SCOPED_TRACE(std::string(key.section) + " " + key.key);
        QByteArray value = "queue-page";
        if (key.kind == SettingKey::Kind::Integer) {
            // Another value the key takes: one above its default, or below where that is
            // outside its range (a switch that is on by default).
            const int32_t other = key.inRange(key.def + 1) ? key.def + 1 : key.def - 1;
            ASSERT_TRUE(key.inRange(other));
            value = QByteArray::number(other);
        } else if (*key.form) {
            value = "640x480@30";
        }
        const QByteArray line = QByteArray(key.key) + "=" + value;
        EXPECT_NE(readConfig("[" + QByteArray(key.section) + "]\r\n" + line + "\r\n"), defaults)
            << line.constData();
    }
}

// What the kiosk makes of values the table's ranges leave out, and of texts.
TEST(KioskSettingsTest, ValuesAsTheKioskUsesThem) {
    const struct {
        const char* config;
        std::function<bool(const KioskSettings&)> holds;
    } cases[] = {
        {"[BoardId]\r\nBoardId2=70000\r\n",
         [](const KioskSettings& s) { return s.boardId[1] == 4464; }},
        {"[Print]\r\nPaperType=259\r\nPostPrintId=-1\r\n",
         [](const KioskSettings& s) { return s.paperType == 3 && s.postPrintId == 255; }},
        {"[Print]\r\nFullResolution=-7\r\n",
         [](const KioskSettings& s) { return s.fullResolution; }},
        {"[Print]\r\nFullResolution=yes\r\n",
         [](const KioskSettings& s) { return !s.fullResolution; }},
        // The scene fits the screen unless Fit is 0; only Border=1 makes the sides black.
        {"[Screen]\r\nFit=0\r\nBorder=1\r\n",
         [](const KioskSettings& s) { return !s.screenFit && s.screenBlackBorder; }},
        {"[Screen]\r\nFit=5\r\nBorder=2\r\n",
         [](const KioskSettings& s) { return s.screenFit && !s.screenBlackBorder; }},
        {"", [](const KioskSettings& s) { return s.screenFit && !s.screenBlackBorder; }},
        {"[Printer]\r\nName=PDF\r\nResolution=0\r\n",
         [](const KioskSettings& s) {
             return s.printerName == QLatin1String("PDF") && s.printerResolution == 300;
         }},
        {"[Printer]\r\nResolution=-600\r\n",
         [](const KioskSettings& s) { return s.printerResolution == 300; }},
        {"[Printer]\r\nResolution=150\r\n",
         [](const KioskSettings& s) { return s.printerResolution == 150; }},
        // A page size loses the white space around it, GBK's ideographic space too.
        {"[Printer]\r\nA5=\xa1\xa1w420h595\r\n",
         [](const KioskSettings& s) {
             return s.printerPageFor(QStringLiteral("A5")) == QLatin1String("w420h595");
         }},
        {"[Printer]\r\nA6=w288h432\r\nA4=Letter\r\n",
         [](const KioskSettings& s) {
             return s.printerPageFor(QStringLiteral("A6")) == QLatin1String("w288h432") &&
                    s.printerPageFor(QStringLiteral("A5")).isEmpty() &&
                    s.printerPageFor(QStringLiteral("A4")) == QLatin1String("Letter");
         }},
        {"[Accounts]\r\nServer=\" service=chain \"\r\nKiosk=\"  \"\r\n",
         [](const KioskSettings& s) {
             return s.accountsServer == QLatin1String("service=chain") &&
                    s.accountsKiosk == QSysInfo::machineHostName();
         }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.holds(readConfig(c.config))) << c.config;
}

// What the kiosk saves reads back as it was, and the camera's choice with it.
TEST(KioskSettingsTest, WhatTheKioskWritesReadsBack) {
    KioskSettings saved;
    saved.boardId = {1, 65535, 3, 4};
    saved.babyId = {-2, 7, 0, 2147483647};
    saved.printLeftMargin = 0;
    saved.printTopMargin = 25;
    saved.printRightMargin = 5;
    saved.printBottomMargin = 12;
    saved.paperType = 2;
    saved.postPrintId = 9;
    saved.cameraSource = QStringLiteral("USB 摄像头");
    saved.cameraFormat = QStringLiteral("1280x720@30");
    QTemporaryDir dir;
    ProfileFile config = ProfileFile::load(settingsFilePath(dir.path()));
    saved.writeKioskState(config);
    saved.writeCamera(config);
    config.save();
    KioskSettings back = KioskSettings::load(dir.path());
    back.accountsKiosk = saved.accountsKiosk;  // not written: the host's name
    EXPECT_EQ(back, saved);
}

}  // namespace
