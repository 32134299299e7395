/*
 * Runs one read-ahead object per table row over container files written to a temporary folder,
 * calling loadBoard with the board's path and the baby's expected path, then loadBaby with the
 * path really wanted. The outcome of each call is checked separately, so an error surfacing at the
 * wrong call fails the row.
 */
#include "prediction/templateloader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "support/hostilefiles.h"
#include "tests/support/testutil.h"

namespace {

// The read-ahead gives what reading the board, then the baby, one after the other gives, each
// at its own step: a baby that cannot be read throws only when it is taken, and a baby taken
// from another path than the one read ahead is read then.
TEST(TemplatesReadAhead, EachOutcomeComesWhereTheSequentialReadGivesIt) {
    QTemporaryDir dir;
    const auto path = [&dir](const char* name) { return dir.filePath(QLatin1String(name)); };
    BoardLayout layout;
    // Four different values, so the width check below, which expects the third, would notice a
    // shifted field.
    layout.Face1Place = {1, 2, 3, 4};
    ASSERT_TRUE(writeFile(path("board.dat"), packBoardContainer(layout, plainJpeg(80, 60, Qt::red),
                                                                plainJpeg(80, 60, Qt::white))));
    ASSERT_TRUE(writeFile(path("baby.dat"), packBabyContainer(plainJpeg(30, 40, Qt::blue))));
    // Its 50 by 20 picture differs from the 30 by 40 of baby.dat, so the size alone tells which
    // file a result came from.
    ASSERT_TRUE(writeFile(path("other.dat"), packBabyContainer(plainJpeg(50, 20, Qt::green))));
    // One byte over the container limit; the rows that take this file expect a KioskError.
    ASSERT_TRUE(makeSparseFile(path("huge.dat"), kMaxContainerBytes + 1));

    const struct {
        const char* what;
        const char* board;
        const char* ahead;
        const char* taken;
        bool boardThere;
        // The path none.dat in the rows is never created, which gives the absent file cases.
        QSize baby;  // (0, 0): nullopt
        bool throws;
    } rows[] = {
        {"the baby read ahead", "board.dat", "baby.dat", "baby.dat", true, QSize(30, 40), false},
        {"another baby taken", "board.dat", "baby.dat", "other.dat", true, QSize(50, 20), false},
        {"no baby there", "board.dat", "none.dat", "none.dat", true, QSize(0, 0), false},
        {"an unreadable baby throws when taken", "board.dat", "huge.dat", "huge.dat", true,
         QSize(0, 0), true},
        {"an unreadable baby not taken", "board.dat", "huge.dat", "baby.dat", true, QSize(30, 40),
         false},
        {"no board: the baby is read when taken", "none.dat", "baby.dat", "baby.dat", false,
         QSize(30, 40), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Made anew for each row, so no baby read ahead for one row can serve the next.
        TemplatesReadAhead ahead;
        std::optional<BoardContents> board;
        // Must not throw even when the path read ahead is huge.dat: that failure belongs to
        // loadBaby, and only if the same path is taken.
        ASSERT_NO_THROW(board = ahead.loadBoard(path(r.board), path(r.ahead)));
        ASSERT_EQ(board.has_value(), r.boardThere);
        if (board) {
            EXPECT_EQ(board->board.size(), QSize(80, 60));
            EXPECT_EQ(board->layout.Face1Place.Width, 3);
        }
        if (r.throws) {
            EXPECT_THROW(ahead.loadBaby(path(r.taken)), KioskError);
            continue;
        }
        const std::optional<QImage> baby = ahead.loadBaby(path(r.taken));
        // QSize(0, 0) counts as empty, so such a row demands nullopt, while 30 by 40 demands a
        // picture.
        ASSERT_EQ(baby.has_value(), !r.baby.isEmpty());
        if (baby) {
            EXPECT_EQ(baby->size(), r.baby);
        }
    }
}

}  // namespace
