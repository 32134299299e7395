/*
 * Checks the print count report at three levels: the figures read from a statistics image, the
 * dialog that shows them in three linked grids, and the dialog as opened by key from the main
 * form. Test data starts as a list of prints, is counted into an image, and the resulting rows or
 * grid cells are compared with literal texts. In the dialog a year selection drives the month
 * grid, and the month selection drives the day grid. Today's date is passed in as a function, so
 * which rows are selected on opening does not depend on the clock.
 */
#include <vector>

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/mainform.h"
#include "platform/keymap.h"
#include "printing/displaylist.h"
#include "printing/report.h"
#include "printing/stats.h"
#include "support/testutil.h"
#include "tests/support/kioskfixture.h"

namespace {

// The paper number is 1 for A6, 2 for A5 and 3 for A4, so paper p is counted at index p - 1 of a
// row's three counts.
struct Print {
    QDate date;
    int paper;
};

// Prints are counted in list order, which also decides the year records: with 2004 prints first,
// 2004 takes record 0 and 2005 record 1. Prints repeated for the same day and paper add up.
QByteArray imageWith(const std::vector<Print>& prints) {
    QByteArray image = stats::newImage();
    for (const Print& p : prints) stats::countPrint(image, p.paper, p.date);
    return image;
}

// Column 0 of the data rows, as the attendant reads it.
QStringList numbers(const StringGrid* grid) {
    // Row 0 holds the column titles, so the data starts at row 1. A grid with nothing to list
    // still has one blank data row and therefore yields {""}, not an empty list.
    QStringList out;
    for (int row = 1; row < grid->RowCount(); ++row) out << grid->Cell(0, row);
    return out;
}

// The four columns are the year, month or day number followed by the A6, A5 and A4 counts. Row 0
// gives the titles.
QStringList rowCells(const StringGrid* grid, int row) {
    QStringList out;
    for (int column = 0; column < 4; ++column) out << grid->Cell(column, row);
    return out;
}

// Expected cells, written in the tests as UTF-8 literals.
using Cells = std::vector<const char*>;
QStringList texts(const Cells& cells) {
    QStringList out;
    for (const char* cell : cells) out << QString::fromUtf8(cell);
    return out;
}

// Prints in two years; March 2005 has prints on the 3rd and the 12th.
const std::vector<Print> kTwoYears = {
    {QDate(2004, 2, 29), 1}, {QDate(2004, 7, 1), 3},  {QDate(2004, 7, 12), 2},
    {QDate(2005, 1, 5), 2},  {QDate(2005, 1, 12), 1}, {QDate(2005, 3, 3), 3},
    {QDate(2005, 3, 12), 2}, {QDate(2005, 3, 12), 1}, {QDate(2005, 3, 12), 2},
};

// --- Figures without a window --------------------------------------------------------------

TEST(ReportFigures, DaysInMonth) {
    // Century years are leap years only when divisible by 400, hence 28 days for 1900 and 2100 but
    // 29 for 2000. Months outside 1 to 12 have 0 days.
    const struct {
        int y, m, days;
    } cases[] = {{2004, 2, 29},  {2005, 2, 28}, {1900, 2, 28}, {2000, 2, 29},
                 {2100, 2, 28},  {2005, 1, 31}, {2005, 4, 30}, {2005, 9, 30},
                 {2005, 12, 31}, {2005, 0, 0},  {2005, 13, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(report::daysInMonth(c.y, c.m), c.days) << c.y << "-" << c.m;
}

// Years are listed from the ring start and wrap; a damaged ring start is read modulo 50.
TEST(ReportFigures, YearsInRingOrder) {
    QByteArray full = stats::newImage();
    // Fills every record, leaving year 1950 + r in record r, so a listed year tells which record
    // it was read from.
    for (int r = 0; r < stats::RecordCount; ++r) stats::countPrint(full, 1, QDate(1950 + r, 1, 1));
    const struct {
        int oldest;
        // The first year is 1950 + oldest % 50. For example, 60 leads to record 10 and 1960, and
        // 255 to record 5 and 1955.
        int firstYear;
    } cases[] = {{0, 1950}, {1, 1951}, {49, 1999}, {50, 1950}, {60, 1960}, {255, 1955}};
    for (const auto& c : cases) {
        // Only the start byte changes between cases. A stored 255 has to be read back as unsigned;
        // as a signed char it would be -1 and not lead to record 5.
        full[stats::OldestYearOffset] = char(c.oldest);
        const std::vector<report::Row> rows = report::yearRows(full);
        ASSERT_EQ(rows.size(), 50u) << c.oldest;
        // The listing wraps after record 49. With a start of 49, row 0 is 1999 and row 1 is 1950 +
        // (49 + 1) % 50 = 1950.
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(rows[size_t(i)].number, 1950 + (c.firstYear - 1950 + i) % 50) << c.oldest;
    }

    // Before the ring is full the walk stops at the first free record.
    const QByteArray partial = imageWith(kTwoYears);
    const std::vector<report::Row> rows = report::yearRows(partial);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, 2004);
    EXPECT_EQ(rows[1].number, 2005);
    // The year's counts by paper: A6 on 5 January is absent, but 12 January and 12 March give 2;
    // A5 has one on 5 January and two on 12 March; A4 has one on 3 March.
    EXPECT_EQ(rows[1].counts, (std::array<uint32_t, 3>{2, 3, 1}));
    // An image without prints gives no rows at all; the blank row seen in an empty grid is added
    // by the dialog.
    EXPECT_TRUE(report::yearRows(stats::newImage()).empty());
}

TEST(ReportFigures, DaysAMonthDoesNotHaveAreNeverListed) {
    QByteArray image = imageWith({{QDate(2004, 2, 29), 1}, {QDate(2005, 2, 28), 2}});
    // A damaged file with counts on 29 and 30 February 2005.
    image[stats::dayCountOffset(1, 2, 2, 29)] = 7;
    // Both stray counts go into record 1, which belongs to 2005, so the real leap day in record 0
    // is unaffected and must still be listed.
    image[stats::dayCountOffset(1, 2, 2, 30)] = 7;
    // The caller passes the record index together with its year, since the year decides how many
    // days February has: 29 for record 0 here and 28 for record 1.
    const auto days2004 = report::dayRows(image, 0, 2004, 2);
    ASSERT_EQ(days2004.size(), 1u);
    EXPECT_EQ(days2004[0].number, 29);
    const auto days2005 = report::dayRows(image, 1, 2005, 2);
    ASSERT_EQ(days2005.size(), 1u);
    EXPECT_EQ(days2005[0].number, 28);
    EXPECT_EQ(days2005[0].counts, (std::array<uint32_t, 3>{0, 1, 0}));
}

// The totals run over all years: the two-year data has three A6 prints, four A5 and two A4.
TEST(ReportFigures, TotalsLine) {
    EXPECT_EQ(report::totalsLine(stats::newImage()),
              QStringLiteral("[总打印数量] A6:0  A5:0  A4:0"));
    EXPECT_EQ(report::totalsLine(imageWith(kTwoYears)),
              QStringLiteral("[总打印数量] A6:3  A5:4  A4:2"));
}

// --- The dialog ------------------------------------------------------------------------------

struct OpeningCase {
    const char* name;
    std::vector<Print> prints;
    QDate today;
    Cells years;
    int yearRow;
    QString label1;
    Cells months;
    int monthRow;
    QString label2;
    Cells days;
    int dayRow;
};

class ReportOpening : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(ReportOpening, ShowsAndSelects) {
    const OpeningCase& c = GetParam();
    TFrmDisplayList dialog(imageWith(c.prints), [&] { return c.today; });
    EXPECT_EQ(numbers(dialog.StringGrid1), texts(c.years));
    EXPECT_EQ(dialog.StringGrid1->Row(), c.yearRow);
    EXPECT_EQ(dialog.Label1->text(), c.label1);
    EXPECT_EQ(numbers(dialog.StringGrid2), texts(c.months));
    EXPECT_EQ(dialog.StringGrid2->Row(), c.monthRow);
    EXPECT_EQ(dialog.Label2->text(), c.label2);
    EXPECT_EQ(numbers(dialog.StringGrid3), texts(c.days));
    EXPECT_EQ(dialog.StringGrid3->Row(), c.dayRow);
    // What the selection shows is what the grid marks.
    for (const StringGrid* grid : {dialog.StringGrid1, dialog.StringGrid2, dialog.StringGrid3}) {
        // Row() counts the title row while currentRow() is the table's own index without it, so
        // the two differ by one. A grid with only its title row has no row to mark.
        if (grid->RowCount() > 1) {
            EXPECT_EQ(grid->currentRow(), grid->Row() - 1);
        }
    }
}

// The shown year or month number is put in front of these texts. With nothing shown the label is
// the bare text.
const QString kMonths = QStringLiteral("年每月打印数量");
const QString kDays = QStringLiteral("月每日打印数量");

// The cases differ mainly in how far today's date can be matched. On 20 March 2005 the month is
// found but not the day, so the day selection falls to row 1. With two years, selecting the last
// one moves the row from 1 to 2 and so runs the click that fills the days; with one year the row
// does not move and the day grid stays blank. In LeapDay the report opens on 2005 although today
// is in 2004, and as January 2005 has no 29th, day row 1 is selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportOpening,
    ::testing::Values(
        OpeningCase{"NoYears", {}, QDate(2005, 3, 12), {""}, 1, kMonths, {""}, 1, kDays, {""}, 1},
        OpeningCase{"CurrentMonthWithPrints",
                    kTwoYears,
                    QDate(2005, 3, 12),
                    {"2004", "2005"},
                    2,
                    QStringLiteral("2005") + kMonths,
                    {"1", "3"},
                    2,
                    QStringLiteral("3") + kDays,
                    {"3", "12"},
                    2},
        OpeningCase{"CurrentMonthTodayWithoutPrints",
                    kTwoYears,
                    QDate(2005, 3, 20),
                    {"2004", "2005"},
                    2,
                    QStringLiteral("2005") + kMonths,
                    {"1", "3"},
                    2,
                    QStringLiteral("3") + kDays,
                    {"3", "12"},
                    1},
        // The click of selecting the last year shows the first month listed, with today's day.
        OpeningCase{"NoPrintsThisMonthTwoYears",
                    kTwoYears,
                    QDate(2005, 5, 12),
                    {"2004", "2005"},
                    2,
                    QStringLiteral("2005") + kMonths,
                    {"1", "3"},
                    1,
                    QStringLiteral("1") + kDays,
                    {"5", "12"},
                    2},
        OpeningCase{"NoPrintsThisMonthOneYear",
                    {{QDate(2005, 1, 5), 2}, {QDate(2005, 3, 12), 1}},
                    QDate(2005, 5, 12),
                    {"2005"},
                    1,
                    QStringLiteral("2005") + kMonths,
                    {"1", "3"},
                    1,
                    kDays,
                    {""},
                    1},
        OpeningCase{"LeapDay",
                    kTwoYears,
                    QDate(2004, 2, 29),
                    {"2004", "2005"},
                    2,
                    QStringLiteral("2005") + kMonths,
                    {"1", "3"},
                    1,
                    QStringLiteral("1") + kDays,
                    {"5", "12"},
                    1}),
    [](const ::testing::TestParamInfo<OpeningCase>& param) {
        // GoogleTest requires these names to be unique and made of ASCII letters and digits, so
        // new cases must not use spaces or dashes.
        return std::string(param.param.name);
    });

TEST(ReportDialog, RowsHoldTheCounts) {
    TFrmDisplayList dialog(imageWith(kTwoYears), [] { return QDate(2005, 3, 12); });
    EXPECT_EQ(rowCells(dialog.StringGrid1, 1), texts({"2004", "1", "1", "1"}));
    EXPECT_EQ(rowCells(dialog.StringGrid1, 2), texts({"2005", "2", "3", "1"}));
    // March adds up its two days: the A4 print of the 3rd and, from the 12th, one A6 and two A5.
    // The day row below it holds the 12th alone.
    EXPECT_EQ(rowCells(dialog.StringGrid2, 2), texts({"3", "1", "2", "1"}));
    EXPECT_EQ(rowCells(dialog.StringGrid3, 2), texts({"12", "1", "2", "0"}));
    EXPECT_EQ(dialog.Label3->text(), QStringLiteral("[总打印数量] A6:3  A5:4  A4:2"));
}

// Clicking 2004 shows its months; the month grid keeps its row number, so the day grid shows
// the month now in that row (July), with today's day number selected.
TEST(ReportDialog, ClickOnAnotherYear) {
    TFrmDisplayList dialog(imageWith(kTwoYears), [] { return QDate(2005, 3, 12); });
    // The dialog opened on row 2, so this is a change of row and runs the click handler. The month
    // grid was on row 2 for March, which is July in the 2004 list.
    dialog.StringGrid1->SetRow(1);
    EXPECT_EQ(dialog.ShownYear, 2004);
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("2004") + kMonths);
    EXPECT_EQ(numbers(dialog.StringGrid2), texts({"2", "7"}));
    EXPECT_EQ(dialog.StringGrid2->Row(), 2);
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("7") + kDays);
    EXPECT_EQ(numbers(dialog.StringGrid3), texts({"1", "12"}));
    // Today is the 12th, and July 2004 lists days 1 and 12, so the second row is selected.
    EXPECT_EQ(dialog.StringGrid3->Row(), 2);

    // A click on February lists the leap day.
    dialog.StringGrid2->SetRow(1);
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("2") + kDays);
    EXPECT_EQ(numbers(dialog.StringGrid3), texts({"29"}));
}

// The same moves made by a person: a mouse click on a row and the arrow keys.
TEST(ReportDialog, MouseAndArrowKeysRunTheClick) {
    TFrmDisplayList dialog(imageWith(kTwoYears), [] { return QDate(2005, 3, 12); });
    dialog.show();
    QTableWidget* years = dialog.StringGrid1;
    // Model row 0 is the first data row, because the titles are not part of the model. The
    // rectangle is in viewport coordinates, which is why the click goes to the viewport and not to
    // the table.
    const QRect first = years->visualRect(years->model()->index(0, 1));
    QTest::mouseClick(years->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(dialog.ShownYear, 2004);
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("2004") + kMonths);

    years->setFocus();
    QTest::keyClick(years, Qt::Key_Down);
    EXPECT_EQ(dialog.ShownYear, 2005);
    // The month grid is still on its second row, now March again, so the Key_Up that follows has a
    // row to move to and lands on January.
    EXPECT_EQ(numbers(dialog.StringGrid2), texts({"1", "3"}));

    dialog.StringGrid2->setFocus();
    QTest::keyClick(dialog.StringGrid2, Qt::Key_Up);
    EXPECT_EQ(dialog.ShownMonth, 1);
    EXPECT_EQ(numbers(dialog.StringGrid3), texts({"5", "12"}));
}

// With one year and no prints this month the report opens with an empty day grid and the
// first month selected; a click on that selected row shows its days. A click on the selected
// year, which is shown already, changes nothing.
TEST(ReportDialog, ClickOnTheSelectedMonthShowsItsDays) {
    const std::vector<Print> oneYear = {{QDate(2005, 1, 5), 2}, {QDate(2005, 3, 12), 1}};
    TFrmDisplayList dialog(imageWith(oneYear), [] { return QDate(2005, 5, 12); });
    dialog.show();
    // The clicks below are aimed at cell positions, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, hangBoundMs(5000)));
    // These three checks secure the starting point: the month is selected but its days are not
    // shown. Without it the click would prove nothing.
    ASSERT_EQ(dialog.StringGrid2->Row(), 1);
    ASSERT_EQ(dialog.Label2->text(), kDays);
    ASSERT_EQ(numbers(dialog.StringGrid3), texts({""}));
    const auto clickFirstRow = [](StringGrid* grid) {
        const QRect cell = grid->visualRect(grid->model()->index(0, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    };
    // The row is already current, so no change of selection can trigger the refill; only the mouse
    // click itself can.
    clickFirstRow(dialog.StringGrid2);
    EXPECT_EQ(dialog.StringGrid2->Row(), 1);
    EXPECT_EQ(dialog.ShownMonth, 1);
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("1") + kDays);
    EXPECT_EQ(numbers(dialog.StringGrid3), texts({"5"}));

    dialog.StringGrid3->SetRowCount(1);  // so that any refill would show
    clickFirstRow(dialog.StringGrid1);
    EXPECT_EQ(dialog.ShownYear, 2005);
    // A refill would leave at least two rows, since even an empty list gets a blank one. A count
    // still at 1 shows that the handler left the day grid alone.
    EXPECT_EQ(dialog.StringGrid3->RowCount(), 1);
}

// Every click in a cell runs the click handler once; setting the row from code runs it only
// when the row changes.
TEST(StringGridRules, EveryClickInACellIsAClick) {
    StringGrid grid;
    grid.setColumnCount(4);
    // The count includes the title row, so there are three data rows to click.
    grid.SetRowCount(4);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid, hangBoundMs(5000)));
    int clicks = 0;
    grid.onClick = [&] { ++clicks; };
    const auto clickRow = [&](int row, Qt::MouseButton button = Qt::LeftButton) {
        // Takes a row number as Row() reports it and subtracts 1 to reach the model's index.
        const QRect cell = grid.visualRect(grid.model()->index(row - 1, 1));
        QTest::mouseClick(grid.viewport(), button, {}, cell.center());
    };
    clickRow(1);  // the row already selected
    EXPECT_EQ(clicks, 1);
    clickRow(1);
    EXPECT_EQ(clicks, 2);
    clickRow(3);  // another row: one click, not two
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(grid.Row(), 3);
    // Row 3 is already selected here, so this shows that the right button does not run the handler
    // for a cell.
    clickRow(3, Qt::RightButton);
    EXPECT_EQ(clicks, 3);
    // Same row, so no click, unlike a mouse click on it; moving to row 2 next does count.
    grid.SetRow(3);
    EXPECT_EQ(clicks, 3);
    grid.SetRow(2);
    EXPECT_EQ(clicks, 4);
    // Below the last row is no cell.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      QPoint(20, grid.viewport()->height() - 2));
    EXPECT_EQ(clicks, 4);
}

// A click on what is already shown leaves even the day selection alone.
TEST(ReportDialog, ClickingTheShownYearOrMonthChangesNothing) {
    TFrmDisplayList dialog(imageWith(kTwoYears), [] { return QDate(2005, 3, 12); });
    // Moves the day selection away from the 12th, today's day. A refill would select the 12th
    // again in row 2, so row 1 surviving proves that none took place.
    dialog.StringGrid3->SetRow(1);
    // The handlers are called directly because SetRow with the current row would not run them.
    dialog.StringGrid1Click();
    dialog.StringGrid2Click();
    EXPECT_EQ(dialog.StringGrid3->Row(), 1);
    EXPECT_EQ(numbers(dialog.StringGrid3), texts({"3", "12"}));
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("3") + kDays);
}

TEST(StringGridRules, RowCountChangesRunNoClick) {
    StringGrid grid;
    grid.setColumnCount(4);
    int clicks = 0;
    grid.onClick = [&] { ++clicks; };
    // Thirteen rows are the titles plus twelve data rows, which makes 12 the last valid row.
    grid.SetRowCount(13);
    grid.SetRow(12);
    EXPECT_EQ(clicks, 1);
    grid.SetRow(12);  // no change, no click
    EXPECT_EQ(clicks, 1);
    grid.SetRowCount(4);  // the selection moves inside, silently
    // Four rows leave 3 as the last data row, so the selection is pulled from 12 to 3, which is
    // index 2 in the table.
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.currentRow(), 2);
    grid.SetRowCount(1);
    EXPECT_EQ(grid.RowCount(), 1);
    // Reading a cell of a row that no longer exists gives an empty text.
    EXPECT_EQ(grid.Cell(0, 1), QString());
    grid.SetRowCount(5);
    // Still the one click from SetRow(12): neither shrinking, removing all data rows nor growing
    // again ran the handler.
    EXPECT_EQ(clicks, 1);
}

TEST(ReportDialog, Layout) {
    // An empty image keeps the labels and row counts at their plain state, so only the fixed
    // layout is checked.
    TFrmDisplayList dialog(stats::newImage(), [] { return QDate(2005, 3, 12); });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("打印数量明细表"));
    EXPECT_EQ(dialog.StringGrid1->geometry(), QRect(10, 4, 342, 507));
    EXPECT_EQ(dialog.StringGrid2->geometry(), QRect(354, 23, 254, 488));
    EXPECT_EQ(dialog.StringGrid3->geometry(), QRect(609, 22, 183, 489));
    EXPECT_EQ(dialog.Button1->geometry(), QRect(701, 520, 75, 25));
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("关闭"));
    EXPECT_EQ(dialog.Label1->pos(), QPoint(357, 4));
    EXPECT_EQ(dialog.Label2->pos(), QPoint(617, 4));
    EXPECT_EQ(dialog.Label3->pos(), QPoint(13, 520));
    EXPECT_EQ(dialog.Label3->text(), QStringLiteral("[总打印数量] A6:0  A5:0  A4:0"));
    const struct {
        const StringGrid* grid;
        Cells header;
        std::array<int, 4> widths;
        int rowHeight;
    } grids[] = {
        {dialog.StringGrid1, {"  年", "    A6", "    A5", "    A4"}, {42, 88, 91, 87}, 22},
        {dialog.StringGrid2, {" 月", "   A6", "   A5", "   A4"}, {27, 69, 64, 66}, 22},
        {dialog.StringGrid3, {" 日", "   A6", "   A5", "   A4"}, {26, 45, 42, 45}, 14},
    };
    for (const auto& g : grids) {
        EXPECT_EQ(rowCells(g.grid, 0), texts(g.header));
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(g.grid->columnWidth(column), g.widths[size_t(column)]);
        EXPECT_EQ(g.grid->rowHeight(0), g.rowHeight);
        // The title row and the one blank row that an empty grid keeps.
        EXPECT_EQ(g.grid->RowCount(), 2);
    }
    EXPECT_EQ(dialog.StringGrid3->font().pixelSize(), 10);
    EXPECT_EQ(dialog.font().pixelSize(), 14);
    EXPECT_TRUE(dialog.Label1->font().bold());
}

// --- Opened from the main form -------------------------------------------------------------

struct ReportKiosk : KioskStandIns {
    // Declared before the form so that it is destroyed after it; the folder outlives the form that
    // was given its path.
    QTemporaryDir dir;
    std::unique_ptr<TFrmMain> form;
    ReportKiosk() {
        KioskServices s = services(dir.path());
        // The date has to be set before the services are moved into the form. It falls in a month
        // with prints, so the report opens on 2005.
        s.today = [] { return QDate(2005, 3, 12); };
        form = std::make_unique<TFrmMain>(std::move(s));
        form->StatsImage = imageWith(kTwoYears);
    }
};

// Enter, keypad Enter, Esc and F7 close the report whichever control has the focus; F8 and the
// keypad decimal point open it.
TEST(ReportDialog, ClosingKeysFromAnyControl) {
    ReportKiosk k;
    // Together the cases put the focus on each grid and on the button, and Return is tried on both
    // a grid and the button, where a key could be handled differently.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int focus;  // 1..3 a grid, 4 the button
        int openKey;
    } cases[] = {{Qt::Key_Return, {}, 1, vk::F(8)},
                 {Qt::Key_Enter, Qt::KeypadModifier, 2, vk::Decimal},
                 {Qt::Key_Escape, {}, 3, vk::F(8)},
                 {Qt::Key_F7, {}, 4, vk::F(8)},
                 {Qt::Key_Return, {}, 4, vk::F(8)}};
    for (const auto& c : cases) {
        bool opened = false, closed = false;
        QString shown;
        // Registered before the key press, since the press opens the modal report and the results
        // are checked right after it. The callback writes to this round's local variables by
        // reference, so it must run before the round ends.
        whenModalOpens([&](QWidget* modal) {
            // Some other modal window is closed at once; opened then stays false and the round
            // fails instead of waiting on that window.
            auto* dialog = qobject_cast<TFrmDisplayList*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            opened = true;
            shown = dialog->Label1->text();
            QWidget* target = c.focus == 1   ? static_cast<QWidget*>(dialog->StringGrid1)
                              : c.focus == 2 ? static_cast<QWidget*>(dialog->StringGrid2)
                              : c.focus == 3 ? static_cast<QWidget*>(dialog->StringGrid3)
                                             : static_cast<QWidget*>(dialog->Button1);
            target->setFocus();
            QTest::keyClick(target, c.key, c.modifiers);
            // Read before the fallback below, so that closing by reject() cannot pass for the key
            // having worked. The fallback lets the later rounds go on after a failure.
            closed = !dialog->isVisible();
            if (!closed) dialog->reject();
        });
        int key = c.openKey;
        k.form->FormKeyDown(key);
        EXPECT_TRUE(opened) << c.key;
        EXPECT_TRUE(closed) << c.key << " with focus on control " << c.focus;
        EXPECT_EQ(shown, QStringLiteral("2005") + kMonths);
        // No modal window may be left over, or it would block the form in the next round.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

}  // namespace
