// Whole-program tests: the real kiosk in a demo folder on a private X server.
#include <QFile>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include "desktop.h"

namespace {

#define REQUIRE_DESKTOP(d)                                                   \
    if (!(d).started()) GTEST_SKIP() << (d).error().toStdString();           \
    ASSERT_TRUE((d).prepareDemoFolder()) << (d).error().toStdString();       \
    ASSERT_TRUE((d).startKiosk()) << (d).kioskOutput().toStdString()

TEST(WholeProgram, StartsShowsItsScreenAndEndsThroughTheExitQuestion) {
    Desktop d;
    REQUIRE_DESKTOP(d);
    QThread::msleep(500);
    const QImage screen = d.screenshot(QStringLiteral("start-screen"));
    ASSERT_FALSE(screen.isNull());
    const QImage background(d.file(QStringLiteral("main.bmp")));
    const QImage button(d.file(QStringLiteral("button/a-1.bmp")));
    ASSERT_FALSE(background.isNull());
    // The background where nothing covers it, and button 1 in its normal look.
    for (QPoint p : {QPoint(600, 700), QPoint(900, 100), QPoint(500, 600)})
        EXPECT_EQ(screen.pixel(p), background.pixel(p)) << p.x() << "," << p.y();
    EXPECT_EQ(screen.pixel(10 + 60, 65 + 20), button.pixel(60, 20));

    // Keypad * asks; Esc keeps the kiosk running; keypad * and Enter end it with status 0.
    ASSERT_TRUE(d.xdotool({QStringLiteral("key"), QStringLiteral("KP_Multiply")}));
    QThread::msleep(500);
    ASSERT_TRUE(d.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QThread::msleep(500);
    EXPECT_TRUE(d.kioskRunning());
    ASSERT_TRUE(d.xdotool({QStringLiteral("key"), QStringLiteral("KP_Multiply")}));
    QThread::msleep(500);
    d.screenshot(QStringLiteral("exit-question"));
    ASSERT_TRUE(d.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_EQ(d.waitForExit(), 0) << d.kioskOutput().toStdString();
    EXPECT_TRUE(QFile::exists(d.file(QStringLiteral("config.dat"))));
}

}  // namespace
