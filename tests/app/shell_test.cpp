#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/messagebox.h"
#include "platform/errorbox.h"
#include "platform/keymap.h"
#include "support/testutil.h"
#include "tests/support/kioskfixture.h"

namespace {

// Hands the virtual key code straight to the form's handler, past Qt's event delivery, so it needs
// neither focus nor a shown window. The translation from Qt key events is covered separately by
// QtKeyEventsReachTheKeyMap.
void press(TFrmMain& form, int code) {
    form.FormKeyDown(code);
}

// ---- Start-up ---------------------------------------------------------------------------

TEST(StartUp, DefaultsAndFirstShow) {
    TestKiosk k;
    k.create();
    TFrmMain& f = *k.form;
    EXPECT_TRUE(f.ProgramDir.endsWith(QLatin1Char('/')));
    EXPECT_EQ(f.ScreenState, ScreenStart);
    EXPECT_TRUE(f.TestTwoed);
    EXPECT_TRUE(f.Sexed1);
    EXPECT_FALSE(f.Sexed2);
    EXPECT_TRUE(f.TestSex);
    EXPECT_FALSE(f.Testtwins);
    EXPECT_TRUE(f.Babyed);
    EXPECT_FALSE(f.SelInamoratoed);
    EXPECT_FALSE(f.Timer3.isActive());  // not before the first show
    k.show();
    EXPECT_TRUE(f.Timer3.isActive());
    EXPECT_FALSE(f.Timer2.isActive());  // only the first counted command starts it
    // Button numbers count from 1 and the rows are 50 pixels apart, so button 10 stands at 65 + 9
    // * 50 = 515.
    EXPECT_EQ(f.ButtonPos[1], QPoint(10, 65));
    EXPECT_EQ(f.ButtonPos[10], QPoint(10, 515));
    EXPECT_EQ(f.PnlVideo->geometry(), QRect(280, 120, 492, 369));
    // Ten buttons with three looks each make 30 pictures.
    EXPECT_EQ(f.ButtonPictures.size(), 30u);
    EXPECT_TRUE(k.endRequests.empty());
    // Background, then the buttons in their normal look.
    EXPECT_EQ(k.at(600, 700), backgroundColour());
    EXPECT_EQ(k.at(10, 65), buttonColour(1, 1));
    // This is the last pixel inside button 10 (one further right or down misses it in
    // HitTestEdges), so it proves the picture is drawn to its full 135 x 47 size.
    EXPECT_EQ(k.at(144, 561), buttonColour(10, 1));
}

TEST(StartUp, LeapDayBirthDates) {
    // Birthday1 lies 20 years before today and Birthday2 19 years. From 29 February 2024 the first
    // lands in the leap year 2004 and keeps its day, while 2005 has no 29 February and gives the
    // 28th. The December case shows that an ordinary date keeps its day in both.
    struct Case {
        QDate today, birthday1, birthday2;
    } cases[] = {
        {QDate(2024, 2, 29), QDate(2004, 2, 29), QDate(2005, 2, 28)},
        {QDate(2026, 12, 15), QDate(2006, 12, 15), QDate(2007, 12, 15)},
    };
    for (const Case& c : cases) {
        TestKiosk k;
        KioskOptions empty;  // the folder as it was: nothing in it
        empty.background = false;
        empty.buttons = false;
        // The clock is replaced in the hook because the birthdays are already set when create()
        // returns; the form is not shown here. The inner lambda copies the case, so the service
        // does not depend on the loop variable.
        k.create(empty, [c](KioskServices& s) { s.today = [c] { return c.today; }; });
        EXPECT_EQ(k.form->Birthday1, c.birthday1) << c.today.toString().toStdString();
        EXPECT_EQ(k.form->Birthday2, c.birthday2) << c.today.toString().toStdString();
    }
}

TEST(StartUp, MissingBackgroundShowsButtonFace) {
    TestKiosk k;
    k.create(withoutBackground());
    k.show();
    EXPECT_TRUE(k.form->BackgroundBitmap.isNull());
    // A missing background is not an error for the form: the bare area takes the button face
    // colour and the buttons are still drawn over it.
    EXPECT_EQ(k.at(600, 700), k.form->ButtonFaceColour());
    EXPECT_EQ(k.at(10, 65), buttonColour(1, 1));
}

TEST(StartUp, MissingButtonPictureEndsWithoutSaving) {
    TestKiosk k;
    k.create(withoutButtonPicture(QStringLiteral("c-2.bmp")));
    k.show();
    EXPECT_EQ(k.errorBoxes, QStringList{QStringLiteral("按钮图片出错！")});
    // Stops the test if the end was requested more than once or not at all; a missing button
    // picture, unlike a missing background, ends the program.
    ASSERT_EQ(k.endRequests.size(), 1u);
    // The pictures before the missing one stay loaded; the steps after still ran.
    EXPECT_EQ(k.form->ButtonPictures.size(), 7u);
    EXPECT_TRUE(k.form->Timer3.isActive());
    // The exit question writes config.dat when it is confirmed; this way of ending must leave no
    // such file.
    EXPECT_FALSE(QFile::exists(k.path(QStringLiteral("config.dat"))));
}

TEST(StartUp, SpeechStartsBeforeTheFirstShow) {
    TestKiosk k;
    k.create(withSpeech());
    // Checked with no show() before it, so the clip must have been opened and started while the
    // form was being created.
    EXPECT_TRUE(k.form->SpeechActive);
    EXPECT_TRUE(k.speech->isPlaying());
    EXPECT_EQ(QFileInfo(k.speech->opened).fileName(), QStringLiteral("speak.wav"));
}

TEST(StartUp, RefusedSpeechIsReportedAndTheKioskRuns) {
    TestKiosk k;
    // The refusal has to be set in the hook: the form starts the speech during create(), so
    // setting it afterwards would come too late.
    k.create(withSpeech(), [&k](KioskServices&) { k.speech->refuse = true; });
    // An ASSERT rather than an EXPECT, because the next line indexes the list and must not run on
    // an empty one.
    ASSERT_EQ(k.errorBoxes.size(), 1);
    EXPECT_TRUE(k.errorBoxes[0].startsWith(QStringLiteral("The device refused")));
    EXPECT_FALSE(k.form->SpeechActive);
}

// ---- Keys ---------------------------------------------------------------------------------

TEST(Keys, ReprintGestureArmingAndDisarming) {
    // The keys of a case go to one form in order, and the flag is read after the last. Space arms
    // on the start and result screens and leaves the flag off on the other three; after that,
    // digits and the step-1 keys keep it, while modifiers and unlisted keys clear it.
    struct Case {
        const char* name;
        uint8_t screen;
        std::vector<int> keys;
        bool armed;
    } cases[] = {
        {"space on start arms", ScreenStart, {vk::Space}, true},
        {"space on result arms", ScreenResult, {vk::Space}, true},
        {"space on live video disarms", ScreenLiveVideo, {vk::Space}, false},
        {"space on framing disarms", ScreenFraming, {vk::Space}, false},
        {"space on face disarms", ScreenFace, {vk::Space}, false},
        {"digits keep it armed", ScreenStart, {vk::Space, vk::Numpad0 + 3, vk::Numpad0 + 1}, true},
        {"step-1 keys keep it armed",
         ScreenStart,
         {vk::Space, vk::Prior, vk::Next, vk::F(8), vk::Decimal},
         true},
        {"shift disarms", ScreenStart, {vk::Space, vk::Shift}, false},
        {"ctrl disarms", ScreenStart, {vk::Space, vk::Control}, false},
        {"alt disarms", ScreenStart, {vk::Space, vk::Menu}, false},
        {"num lock disarms", ScreenStart, {vk::Space, vk::NumLock}, false},
        {"an unlisted key disarms", ScreenResult, {vk::Space, 'A'}, false},
        {"keypad minus disarms", ScreenResult, {vk::Space, vk::Subtract}, false},
    };
    // Without it, a press that opens a dialog would wait in the dialog's own event loop and the
    // table would not go on.
    ModalDismisser dismiss;  // the camera dialogs and the report open on step-1 keys
    for (const Case& c : cases) {
        TestKiosk k;
        k.create();
        k.form->ScreenState = c.screen;
        for (int key : c.keys) press(*k.form, key);
        EXPECT_EQ(k.form->ReprintArmed, c.armed) << c.name;
    }
}

TEST(Keys, ScreenTransitions) {
    // Besides the screen, each case expects the face count to stay as it was. In the Enter case on
    // the face screen, two people are wanted and one face is taken, so the form goes back to live
    // video for the second instead of moving on.
    struct Case {
        const char* name;
        uint8_t screen;
        bool twoPeople;
        uint8_t faces;
        int key;
        uint8_t screenAfter;
    } cases[] = {
        {"Enter on start does nothing", ScreenStart, true, 0, vk::Return, ScreenStart},
        {"Esc on framing goes back to live video", ScreenFraming, true, 1, vk::Escape,
         ScreenLiveVideo},
        {"F7 on framing goes back to live video", ScreenFraming, true, 1, vk::F(7),
         ScreenLiveVideo},
        {"Enter on face with the second face due", ScreenFace, true, 1, vk::Return,
         ScreenLiveVideo},
        {"F6 on live video does nothing", ScreenLiveVideo, true, 0, vk::F(6), ScreenLiveVideo},
        {"F9 on face does nothing", ScreenFace, true, 1, vk::F(9), ScreenFace},
    };
    for (const Case& c : cases) {
        TestKiosk k;
        k.create();
        k.show();
        TFrmMain& f = *k.form;
        // The state is written straight into the fields, without the transitions that normally
        // lead there. All of it must be in place before the press, since the handler decides from
        // it.
        f.ScreenState = c.screen;
        f.TestTwoed = c.twoPeople;
        f.FaceCount = c.faces;
        press(f, c.key);
        EXPECT_EQ(f.ScreenState, c.screenAfter) << c.name;
        EXPECT_EQ(f.FaceCount, c.faces) << c.name;
        // The video panel is checked only after a real transition. Where the screen stays the
        // same, its value was merely poked in above, and the panel was never switched to match it.
        if (c.screenAfter != c.screen) {
            EXPECT_EQ(f.PnlVideo->isVisibleTo(&f), c.screenAfter == ScreenLiveVideo) << c.name;
        }
    }
}

TEST(Keys, QtKeyEventsReachTheKeyMap) {
    TestKiosk k;
    k.create();
    k.show();
    // Keypad 0 with NumLock off arrives as Insert with the keypad flag; it must still recall.
    QTest::keyClick(k.form.get(), Qt::Key_Space);
    EXPECT_TRUE(k.form->ReprintArmed);
    QTest::keyClick(k.form.get(), Qt::Key_Insert, Qt::KeypadModifier);
    // An unlisted key would have cleared the flag, so its staying set shows that the event was
    // taken as a keypad digit and not as a plain Insert.
    EXPECT_TRUE(k.form->ReprintArmed);
    QTest::keyClick(k.form.get(), Qt::Key_Shift);
    EXPECT_FALSE(k.form->ReprintArmed);
}

// ---- Exit question ------------------------------------------------------------------------

TEST(ExitQuestion, AnswersAndTheirEffect) {
    // The answers cover keys sent to the dialog itself, keys sent to the focused button, button
    // clicks and the close box. The closes column gives both effects of an answer: whether the
    // form goes away and whether config.dat is written.
    struct Case {
        const char* name;
        std::function<void(QWidget*)> answer;
        bool closes;
    } cases[] = {
        {"Enter confirms", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Return); }, true},
        {"keypad Enter confirms",
         [](QWidget* d) { QTest::keyClick(d, Qt::Key_Enter, Qt::KeypadModifier); }, true},
        {"F7 cancels", [](QWidget* d) { QTest::keyClick(d, Qt::Key_F7); }, false},
        {"Esc cancels", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        {"取消 cancels", [](QWidget* d) { static_cast<TFrmMessageBox*>(d)->Button2->click(); },
         false},
        {"the close box cancels", [](QWidget* d) { d->close(); }, false},
        {"确定 confirms", [](QWidget* d) { static_cast<TFrmMessageBox*>(d)->Button1->click(); },
         true},
        // Enter presses the focused button, as the keyboard delivers it.
        {"Enter on the focused 确定 confirms",
         [](QWidget* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Return); }, true},
        {"Tab to 取消 then Enter cancels",
         [](QWidget* d) {
             // focusWidget() is asked again for each key because Tab moves the focus; a pointer
             // kept from before would send Enter to the button just left.
             QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
             QTest::keyClick(d->focusWidget(), Qt::Key_Return);
         },
         false},
        {"Tab to 取消 then keypad Enter cancels",
         [](QWidget* d) {
             QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
             QTest::keyClick(d->focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
         },
         false},
        {"Tab twice back to 确定 then Enter confirms",
         [](QWidget* d) {
             QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
             QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
             QTest::keyClick(d->focusWidget(), Qt::Key_Return);
         },
         true},
    };
    for (const Case& c : cases) {
        TestKiosk k;
        k.create();
        k.show();
        k.form->ScreenState = ScreenFace;
        QString caption, text;
        // Registered first because press() runs the question modally and returns after it is
        // answered. That is also why the lambda may capture locals by reference, and why caption
        // and text are filled when they are compared below.
        whenModalOpens([&](QWidget* dialog) {
            caption = dialog->windowTitle();
            text = static_cast<TFrmMessageBox*>(dialog)->Label1->text();
            c.answer(dialog);
        });
        press(*k.form, vk::Multiply);
        EXPECT_EQ(caption, QStringLiteral("Sorvani")) << c.name;
        EXPECT_EQ(text, QStringLiteral("  确实要该关闭程序?")) << c.name;
        EXPECT_EQ(k.form->isVisible(), !c.closes) << c.name;
        // Asking the question must not move the kiosk to another screen, whichever answer is
        // given.
        EXPECT_EQ(k.form->ScreenState, ScreenFace) << c.name;
        EXPECT_EQ(QFile::exists(k.path(QStringLiteral("config.dat"))), c.closes) << c.name;
    }
}

// With no window frame (no window manager) the question stands in the middle of the screen.
TEST(ExitQuestion, CentredOnTheScreen) {
    TestKiosk k;
    k.create();
    k.show();
    QRect place;
    QString focused;
    whenModalOpens([&](QWidget* d) {
        place = d->geometry();
        // The guard keeps a dialog without focus from crashing the test; the name then stays empty
        // and the comparison below fails instead.
        if (d->focusWidget()) focused = d->focusWidget()->objectName();
        QTest::keyClick(d, Qt::Key_F7);
    });
    press(*k.form, vk::Multiply);
    // The numbers fit a 1024 x 768 screen: (1024 - 214) / 2 = 405 and (768 - 88) / 2 = 340.
    EXPECT_EQ(place, QRect(405, 340, 214, 88));
    // Button1 is 确定, so a plain Enter on the freshly opened question confirms it.
    EXPECT_EQ(focused, QStringLiteral("Button1"));
}

TEST(ExitQuestion, RefusedSaveKeepsTheKioskRunning) {
    TestKiosk k;
    k.create();
    k.show();
    // A folder where config.dat belongs refuses the save for any user, root included.
    ASSERT_TRUE(QDir(k.dir.path()).mkdir(QStringLiteral("config.dat")));
    whenModalOpens([](QWidget* d) { QTest::keyClick(d, Qt::Key_Return); });
    press(*k.form, vk::Multiply);
    const QString path = QDir(k.dir.path()).absoluteFilePath(QStringLiteral("config.dat"));
    ASSERT_EQ(k.errorBoxes.size(), 1);
    // Only the end of the message is compared: a line break, the reason and the full path. The
    // wording before it is left open.
    EXPECT_TRUE(k.errorBoxes[0].endsWith(QStringLiteral("\nUnable to write to ") + path))
        << k.errorBoxes[0].toStdString();
    // The answer was yes, yet the form stays: a failed save cancels the closing, so settings are
    // not lost silently.
    EXPECT_TRUE(k.form->isVisible());
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(ExitQuestion, DialogLayout) {
    TFrmMessageBox box;
    EXPECT_EQ(box.size(), QSize(214, 88));
    EXPECT_EQ(box.Label1->geometry(), QRect(62, 16, 140, 31));
    EXPECT_TRUE(box.Label1->wordWrap());
    EXPECT_EQ(box.Button1->geometry(), QRect(41, 56, 64, 23));
    EXPECT_EQ(box.Button2->geometry(), QRect(128, 56, 64, 23));
    EXPECT_EQ(box.Button1->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.Button2->text(), QStringLiteral("取消"));
    EXPECT_EQ(box.font().pixelSize(), 12);
    const QImage icon = questionIcon();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // The top byte of a QRgb is its alpha, so shifting by 24 and getting 0 means fully
    // transparent.
    EXPECT_EQ(QColor(icon.pixel(16, 4)).blue(), 255);  // the blue disc
    EXPECT_EQ(icon.pixel(0, 0) >> 24, 0u);             // transparent corner
}

// ---- Dialog owners and frames -------------------------------------------------------------

// What every dialog and box of the kiosk must be: owned by the main form (the window system
// keeps it in front of the form and places it by it), and, where Qt draws the title bar
// itself (not on X: here the offscreen platform), titled with no button on the bar.
void expectOwnedAndButtonless(QWidget* dialog, const QWidget& form, const char* name) {
    // Call this while the dialog is open, because windowHandle() is null until a native window
    // exists. A failing ASSERT leaves just this helper, so the calling lambda still goes on to
    // close the dialog and the modal loop can end.
    ASSERT_NE(dialog, nullptr) << name;
    EXPECT_EQ(dialog->parentWidget(), &form) << name;
    ASSERT_NE(dialog->windowHandle(), nullptr) << name;
    EXPECT_EQ(dialog->windowHandle()->transientParent(), form.windowHandle()) << name;
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint)) << name;
    // With this flag Qt adds no default title bar decorations, so the buttons checked below appear
    // only if they are asked for by name.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << name;
    for (const Qt::WindowType button :
         {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint,
          Qt::WindowSystemMenuHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags.testFlag(button)) << name << " has button hint " << int(button);
}

TEST(Dialogs, EveryDialogTheFormOpensIsOwnedByItAndHasNoTitleButtons) {
    const struct {
        const char* name;
        uint8_t screen;
        int key;
    } dialogs[] = {
        {"exit question", ScreenStart, vk::Multiply},
        {"input dialog", ScreenStart, vk::Add},
        {"paper dialog", ScreenStart, vk::F(6)},
        {"report", ScreenStart, vk::F(8)},
        // The format list needs a camera; the whole-program tests open it.
        {"video source", ScreenStart, vk::Prior},
    };
    for (const auto& d : dialogs) {
        TestKiosk k;
        k.create();
        k.show();
        k.form->ScreenState = d.screen;
        // The checks live inside the callback, so a key that opened nothing would otherwise pass
        // unnoticed; this flag turns that into a failure.
        bool opened = false;
        whenModalOpens([&](QWidget* dialog) {
            opened = true;
            expectOwnedAndButtonless(dialog, *k.form, d.name);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        press(*k.form, d.key);
        EXPECT_TRUE(opened) << d.name;
        EXPECT_TRUE(k.form->isVisible()) << d.name;
    }
}

// The error box: the form names itself its owner as it is made; a box shown before any
// owner exists, or after it is gone, has none.
TEST(Dialogs, ErrorBoxIsOwnedByTheFormOnceItExists) {
    for (const bool withOwner : {true, false}) {
        auto owner = std::make_unique<QWidget>();
        owner->show();
        // The owner is registered first and, in the second round, destroyed before the box is
        // shown. The box must then come up without a parent instead of using the old pointer.
        setErrorBoxOwner(owner.get());
        if (!withOwner) owner.reset();
        // A marker that is never dereferenced. The second round expects a null parent, so starting
        // from null would let it pass even if the callback had not run.
        QWidget* parent = reinterpret_cast<QWidget*>(1);
        QString title;
        whenModalOpens([&](QWidget* box) {
            parent = box->parentWidget();
            title = box->windowTitle();
            if (withOwner) expectOwnedAndButtonless(box, *owner, "error box");
            QTest::keyClick(box, Qt::Key_Return);
        });
        showErrorBox(QStringLiteral("打印机出错"));
        EXPECT_EQ(title, QStringLiteral("Velmora"));
        EXPECT_EQ(parent, owner.get()) << (withOwner ? "owned" : "owner gone");
    }
}

// ---- Buttons ------------------------------------------------------------------------------

TEST(Buttons, HitTestEdges) {
    TestKiosk k;
    k.create();
    k.show();
    // The points sit on both sides of each edge. Button 1 covers x 10 to 144 and y 65 to 111; rows
    // 112 to 114 are a gap that belongs to no button, and button 2 begins at y 115. A miss gives
    // 0.
    struct Case {
        int x, y, button;
    } cases[] = {{144, 111, 1}, {145, 111, 0}, {144, 112, 0},  {10, 115, 2}, {10, 65, 1},
                 {9, 65, 0},    {10, 64, 0},   {144, 561, 10}, {144, 562, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(k.form->ButtonAt(c.x, c.y), c.button) << c.x << "," << c.y;
}

// A look outside 1..3 once reached into the neighbouring button's pictures (button 2, look 0
// drew button 1's pressed picture); now it draws nothing.
TEST(Buttons, OnlyTheThreeLooksAreDrawn) {
    TestKiosk k;
    k.create();
    k.show();
    TFrmMain& f = *k.form;
    struct Case {
        int button, look;
        QColor after;
    } cases[] = {{2, 0, buttonColour(2, 1)},   {2, 4, buttonColour(2, 1)},
                 {10, 4, buttonColour(10, 1)}, {2, -1, buttonColour(2, 1)},
                 {2, 3, buttonColour(2, 3)},   {10, 2, buttonColour(10, 2)}};
    for (const Case& c : cases) {
        // Draws the normal look first as a known start. A refused look must leave it standing, as
        // in the case of button 2 with look 4, while looks 2 and 3 must replace it.
        f.DrawButtonPicture(uint8_t(c.button), 1);
        f.DrawButtonPicture(uint8_t(c.button), c.look);
        const QPoint at = f.ButtonPos[c.button] + QPoint(10, 5);
        EXPECT_EQ(k.at(at.x(), at.y()), c.after) << c.button << "," << c.look;
    }
}

TEST(Buttons, HoverAndPressDrawAndSound) {
    TestKiosk k;
    k.create();
    k.show();
    TFrmMain& f = *k.form;
    f.FormMouseMove(20, 70);  // onto button 1
    EXPECT_EQ(f.HotButton, 1);
    // The second argument of buttonColour is the look: 1 at rest, 2 under the pointer, 3 pressed.
    EXPECT_EQ(k.at(20, 70), buttonColour(1, 2));
    f.FormMouseMove(20, 120);  // down to button 2
    EXPECT_EQ(k.at(20, 70), buttonColour(1, 1));
    EXPECT_EQ(k.at(20, 120), buttonColour(2, 2));
    // One sound for each button entered: button 1, then button 2.
    EXPECT_EQ(k.clicks->played,
              (std::vector<QString>{QStringLiteral("button.wav"), QStringLiteral("button.wav")}));
    f.FormMouseMove(21, 121);  // same button: nothing new
    EXPECT_EQ(k.clicks->played.size(), 2u);

    // A right press shows and runs nothing; its release changes nothing.
    f.FormMouseMove(20, 370);  // button 7 (print), inactive on the start screen
    f.FormMouseDown(Qt::RightButton, 20, 370);
    EXPECT_FALSE(f.ButtonDown);
    EXPECT_EQ(k.at(20, 370), buttonColour(7, 2));
    f.FormMouseUp(Qt::RightButton, 20, 370);
    EXPECT_EQ(k.at(20, 370), buttonColour(7, 2));

    // A left press shows the pressed picture and clicks, even where the command is inactive.
    f.FormMouseDown(Qt::LeftButton, 20, 370);
    EXPECT_TRUE(f.ButtonDown);
    EXPECT_EQ(k.at(20, 370), buttonColour(7, 3));
    EXPECT_EQ(k.clicks->played.back(), QStringLiteral("click.wav"));
    f.FormMouseUp(Qt::LeftButton, 20, 370);
    EXPECT_FALSE(f.ButtonDown);
    // The pointer is still over the button after the release, so it returns to the hot look and
    // not to the normal one.
    EXPECT_EQ(k.at(20, 370), buttonColour(7, 2));

    // Moving off a pressed button ends the press.
    f.FormMouseDown(Qt::LeftButton, 20, 370);
    f.FormMouseMove(300, 600);
    EXPECT_FALSE(f.ButtonDown);
    EXPECT_EQ(f.HotButton, 0);
    EXPECT_EQ(k.at(20, 370), buttonColour(7, 1));
    // A press with no hot button is remembered but shows nothing.
    f.FormMouseDown(Qt::LeftButton, 300, 600);
    EXPECT_TRUE(f.ButtonDown);
}

TEST(Buttons, PressThatOpenedADialogEndsWhenTheDialogClosesAndTheNextClickCounts) {
    TestKiosk k;
    k.create();
    k.show();
    TFrmMain& f = *k.form;
    f.FormMouseMove(20, 520);  // button 10: the exit question
    int questions = 0;
    // Called before each press that should raise the question. Counting inside the callback proves
    // that a dialog really opened, and F7 cancels it so the form stays for the next click.
    const auto cancelTheQuestion = [&] {
        whenModalOpens([&](QWidget* d) {
            ++questions;
            QTest::keyClick(d, Qt::Key_F7);
        });
    };
    cancelTheQuestion();
    // The command runs on the press, not on the release, so this call comes back with the question
    // already asked and answered.
    f.FormMouseDown(Qt::LeftButton, 20, 520);
    EXPECT_EQ(questions, 1);
    // The dialog took the release; with no mouse button held when it closed, the press is
    // over and the button shows its hot picture, also after a full repaint.
    EXPECT_FALSE(f.ButtonDown);
    QApplication::processEvents();
    f.repaint();
    EXPECT_EQ(k.at(20, 520), buttonColour(10, 2));
    // Repaints from the form's own state; a press still remembered there would bring the pressed
    // picture back.
    f.FormPaint();
    EXPECT_EQ(k.at(20, 520), buttonColour(10, 2));
    EXPECT_EQ(k.at(20, 70), buttonColour(1, 1));
    // The next click on the same button, with no move before it (a touch), asks again.
    cancelTheQuestion();
    f.FormMouseDown(Qt::LeftButton, 20, 520);
    QApplication::processEvents();
    EXPECT_EQ(questions, 2);
    f.FormMouseUp(Qt::LeftButton, 20, 520);
    EXPECT_FALSE(f.ButtonDown);
    EXPECT_EQ(k.at(20, 520), buttonColour(10, 2));
    EXPECT_TRUE(f.isVisible());
}

TEST(Buttons, NewPhotoResetsTheRun) {
    TestKiosk k;
    k.create();
    k.show();
    TFrmMain& f = *k.form;
    // Starts from a finished run with two white faces, so that whatever the new photo clears can
    // be told from what it leaves.
    f.FaceCount = 2;
    f.Face1Bitmap = QImage(90, 120, QImage::Format_BGR888);
    f.Face1Bitmap.fill(Qt::white);
    f.Face2Bitmap = QImage(90, 120, QImage::Format_BGR888);
    f.Face2Bitmap.fill(Qt::white);
    f.TestTwoed = false;
    f.ScreenState = ScreenResult;
    // Red stands in for a drawn result; finding the background colour at (700, 480) afterwards
    // proves that the area was erased.
    f.Surface.fill(f.ResultRect.toQRect(), Qt::red);
    f.FormMouseMove(20, 120);
    f.FormMouseDown(Qt::LeftButton, 20, 120);
    EXPECT_EQ(f.FaceCount, 0);
    // The first face is reset to solid blue.
    EXPECT_EQ(f.Face1Bitmap.pixelColor(5, 5), QColor(0, 0, 255));
    EXPECT_EQ(f.Face2Bitmap.pixelColor(5, 5), QColor(Qt::white));  // one person: kept
    EXPECT_EQ(f.ScreenState, ScreenLiveVideo);
    EXPECT_EQ(k.at(700, 480), backgroundColour());  // the result area was erased
}

// ---- Sounds and timers --------------------------------------------------------------------

TEST(Sounds, InvitingAndWorking) {
    TestKiosk k;
    k.create(withSpeech());
    k.show();
    TFrmMain& f = *k.form;
    ASSERT_TRUE(f.SpeechActive);
    // The clip ends; the replay timer starts it again.
    k.speech->finish();
    // Read after the clip has ended, so the one extra play can come only from the timer handler,
    // which is called directly instead of waiting for its interval.
    const int plays = k.speech->plays;
    f.Timer3Timer();
    EXPECT_EQ(k.speech->plays, plays + 1);
    // A counted command stops the invitation and starts the idle count.
    f.NoteActivity();
    EXPECT_FALSE(f.SpeechActive);
    EXPECT_FALSE(k.speech->isPlaying());
    EXPECT_TRUE(f.Timer2.isActive());
    // 180000 ms is three minutes without a counted command.
    EXPECT_EQ(f.Timer2.interval(), 180000);
    f.Timer3Timer();
    EXPECT_FALSE(k.speech->isPlaying());  // no replay while working
}

TEST(Sounds, IdleTimerReturnsOnlyTheResultScreen) {
    // Two rules cross here. A clip that is still sounding makes the handler leave everything
    // alone. Otherwise the invitation resumes on whichever screen is up, but only the result
    // screen is erased and returns to the start.
    struct Case {
        uint8_t screen;
        bool clipSounding;
        uint8_t after;
        bool invites;
    } cases[] = {
        {ScreenResult, false, ScreenStart, true},
        {ScreenResult, true, ScreenResult, false},
        {ScreenFraming, false, ScreenFraming, true},
        {ScreenLiveVideo, false, ScreenLiveVideo, true},
        {ScreenFace, false, ScreenFace, true},
    };
    for (const Case& c : cases) {
        TestKiosk k;
        k.create(withSpeech());
        k.show();
        TFrmMain& f = *k.form;
        // Stops the invitation that began in create(). Without this, SpeechActive would already be
        // true and the check below could not tell whether Timer2Timer had set it.
        f.NoteActivity();
        f.ScreenState = c.screen;
        f.Surface.fill(f.ResultRect.toQRect(), Qt::red);
        // Sets the player's state by hand, so the handler meets a sounding or a silent clip
        // without any real playback.
        k.speech->playing = c.clipSounding;
        f.Timer2Timer();
        EXPECT_EQ(f.ScreenState, c.after) << int(c.screen);
        EXPECT_EQ(f.SpeechActive, c.invites) << int(c.screen);
        const bool erased = c.screen == ScreenResult && !c.clipSounding;
        EXPECT_EQ(k.at(700, 480) == backgroundColour(), erased) << int(c.screen);
    }
}

TEST(Sounds, MissingClipIsSilent) {
    TestKiosk k;
    k.create();
    k.show();
    EXPECT_FALSE(k.form->SpeechActive);
    // Nothing was even opened, so a folder without the clip does not count as a device failure.
    EXPECT_TRUE(k.speech->opened.isEmpty());
    k.form->ScreenState = ScreenResult;
    k.form->Timer2Timer();
    // The return from the result screen does not depend on having a clip to play.
    EXPECT_EQ(k.form->ScreenState, ScreenStart);
}

}  // namespace
