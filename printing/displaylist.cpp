/*
 * Builds a print-count report from three linked tables: years, months of the selected year, days
 * of the selected month. Selecting a row runs a handler that reads the number in column 0, looks
 * up its counts in the statistics image and refills the next table. ShownYear, ShownYearRecord and
 * ShownMonth record what is displayed, so a repeated click does no work unless force is nonzero.
 * Grid rows count from 1 below the header, while Qt's own rows start at 0.
 */
#include "printing/displaylist.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>

#include "platform/dialogkeys.h"
#include "platform/fonts.h"
#include "platform/windowhold.h"
#include "printing/report.h"
#include "printing/stats.h"

namespace {

void setUpGrid(StringGrid* grid, const QRect& geometry, std::initializer_list<int> widths,
               int rowHeight, const QStringList& header) {
    grid->setGeometry(geometry);
    grid->setColumnCount(4);
    grid->setHorizontalHeaderLabels(header);
    int column = 0;
    for (int width : widths) grid->setColumnWidth(column++, width);
    // Lowered first, because Qt keeps sections at or above the minimum, and its font-based default
    // could exceed the day grid's 14-pixel rows.
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->horizontalHeader()->setFixedHeight(rowHeight);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->SetRowCount(2);
}

// Column 0 of a grid row as a number; 0 when it holds none.
int numberIn(const StringGrid* grid, int row) {
    bool ok = false;
    const int n = grid->Cell(0, row).trimmed().toInt(&ok);
    return ok ? n : 0;
}

void fillRow(StringGrid* grid, int row, const report::Row& values) {
    grid->SetCell(0, row, QString::number(values.number));
    for (int p = 0; p < 3; ++p)
        grid->SetCell(p + 1, row, QString::number(values.counts[size_t(p)]));
}

// The row 1..RowCount() - 1 whose column 0 holds n, or 0.
int findRow(const StringGrid* grid, int n) {
    // Skipping the header leaves 0 free to mean not found. A blank cell also reads as 0, so n must
    // be nonzero, as months and days are.
    for (int row = 1; row < grid->RowCount(); ++row)
        if (numberIn(grid, row) == n) return row;
    return 0;
}

}  // namespace

// --- StringGrid ------------------------------------------------------------------------

StringGrid::StringGrid(QWidget* parent) : QTableWidget(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setShowGrid(true);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { currentRowChanged(row); });
}

void StringGrid::currentRowChanged(int qtRow) {
    // Drops changes made while SetRowCount holds quiet_, the -1 Qt reports when no cell is
    // current, and a move within the same row. row_ is updated before onClick runs because the
    // handlers read Row().
    if (quiet_ || qtRow < 0 || qtRow + 1 == row_) return;
    row_ = qtRow + 1;
    if (onClick) onClick();
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
    const int before = row_;
    QTableWidget::mousePressEvent(event);  // a new row runs onClick through currentRowChanged
    // Every click in a cell is a click, also one on the row already selected.
    if (event->button() == Qt::LeftButton && row_ == before &&
        indexAt(event->position().toPoint()).isValid() && onClick)
        onClick();
}

void StringGrid::showRow() {
    if (row_ < RowCount()) setCurrentCell(row_ - 1, 0);
}

// Resizing can move Qt's current cell, so quiet_ keeps onClick from running meanwhile. With row_
// at 5, a count of 4 leaves rows 1 to 3 and selects 3. A header-only grid keeps row_ at 1, and
// showRow then selects nothing.
void StringGrid::SetRowCount(int count) {
    quiet_ = true;
    setRowCount(std::max(count, 1) - 1);
    if (row_ >= RowCount()) row_ = std::max(RowCount() - 1, 1);
    showRow();
    quiet_ = false;
}

void StringGrid::SetRow(int row) {
    if (row < 1 || row >= RowCount() || row == row_) return;
    setCurrentCell(row - 1, 0);  // runs onClick through currentRowChanged
}

QString StringGrid::Cell(int column, int row) const {
    if (row == 0) {
        const QTableWidgetItem* header = horizontalHeaderItem(column);
        return header ? header->text() : QString();
    }
    const QTableWidgetItem* cell = item(row - 1, column);
    return cell ? cell->text() : QString();
}

// Writes outside the grid are dropped, so the grid must be sized before it is filled. The table
// takes ownership of a new item.
void StringGrid::SetCell(int column, int row, const QString& text) {
    if (row < 1 || row >= RowCount() || column < 0 || column >= columnCount()) return;
    if (QTableWidgetItem* cell = item(row - 1, column)) {
        cell->setText(text);
        return;
    }
    setItem(row - 1, column, new QTableWidgetItem(text));
}

// --- TFrmDisplayList -------------------------------------------------------------------

TFrmDisplayList::TFrmDisplayList(const QByteArray& statsImage, std::function<QDate()> today,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      image_(statsImage),
      today_(std::move(today)) {
    useKioskDialogFrame(*this);
    setWindowTitle(QStringLiteral("打印数量明细表"));
    setFont(songFont(14));
    // Outer size 804 x 583 on the kiosk's Windows; the client area is that less the frame.
    setFixedSize(796, 556);

    StringGrid1 = new StringGrid(this);
    StringGrid2 = new StringGrid(this);
    StringGrid3 = new StringGrid(this);
    StringGrid3->setFont(songFont(10));
    Label1 = new QLabel(QStringLiteral("年每月打印数量"), this);
    Label2 = new QLabel(QStringLiteral("月每日打印数量"), this);
    Label3 = new QLabel(this);
    for (QLabel* label : {Label1, Label2, Label3}) label->setFont(songFont(16, true));
    Label1->move(357, 4);
    Label2->move(617, 4);
    Label3->move(13, 520);
    Button1 = new QPushButton(QStringLiteral("关闭"), this);
    Button1->setGeometry(701, 520, 75, 25);
    Button1->setAutoDefault(false);

    setUpGrid(StringGrid1, QRect(10, 4, 342, 507), {42, 88, 91, 87}, 22,
              {QStringLiteral("  年"), QStringLiteral("    A6"), QStringLiteral("    A5"),
               QStringLiteral("    A4")});
    setUpGrid(StringGrid2, QRect(354, 23, 254, 488), {27, 69, 64, 66}, 22,
              {QStringLiteral(" 月"), QStringLiteral("   A6"), QStringLiteral("   A5"),
               QStringLiteral("   A4")});
    setUpGrid(StringGrid3, QRect(609, 22, 183, 489), {26, 45, 42, 45}, 14,
              {QStringLiteral(" 日"), QStringLiteral("   A6"), QStringLiteral("   A5"),
               QStringLiteral("   A4")});

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    StringGrid1->onClick = [this] { StringGrid1Click(); };
    StringGrid2->onClick = [this] { StringGrid2Click(); };
    // A report has nothing to confirm: Enter closes it too, whichever control has the focus.
    useKioskDialogKeys(*this, {.confirm = [this] { reject(); }});

    // Runs last: filling the years can change the selected row and so call the click handlers,
    // which use the other grids and the labels.
    FormCreate();
}

void TFrmDisplayList::FormCreate() {
    Label3->setText(report::totalsLine(image_));
    Label3->adjustSize();
    FillYears();
}

void TFrmDisplayList::FillYears() {
    const std::vector<report::Row> years = report::yearRows(image_);
    int row = 0;
    for (const report::Row& year : years) {
        ++row;
        if (row + 1 > StringGrid1->RowCount()) StringGrid1->SetRowCount(row + 1);
        fillRow(StringGrid1, row, year);
    }
    // This runs ShowYear(0) through the click handler, but not when the only year is already
    // selected in row 1. The forced call below covers both cases and goes on to today's month.
    // With no years the number is 0 and nothing is shown.
    StringGrid1->SetRow(StringGrid1->RowCount() - 1);
    ShowYear(numberIn(StringGrid1, StringGrid1->Row()));
}

// force counts only as zero or nonzero. Zero, a click, skips a blank row and the year already
// shown; nonzero redraws regardless and looks for today's month.
void TFrmDisplayList::ShowYear(int force) {
    const int y = numberIn(StringGrid1, StringGrid1->Row());
    if (force == 0 && (y == 0 || y == ShownYear)) return;
    ShownYear = uint16_t(y);
    const std::optional<int> record = report::findYearRecord(image_, y);
    if (!record) return;
    ShownYearRecord = *record;
    Label1->setText(QString::number(y) + QStringLiteral("年每月打印数量"));
    Label1->adjustSize();

    // Room for twelve months and the header; the count is cut to the rows actually written
    // afterwards.
    StringGrid2->SetRowCount(13);
    int row = 0;
    for (const report::Row& month : report::monthRows(image_, ShownYearRecord))
        fillRow(StringGrid2, ++row, month);
    StringGrid2->SetRowCount(row + 1);

    if (force == 0) {
        // Forced because the selected row may hold the same month number as before, say 5 in both
        // years, while its days must now come from the new year's record.
        ShowMonth(1);
        return;
    }
    const int found = findRow(StringGrid2, today_().month());
    if (found == 0) return;
    StringGrid2->SetRow(found);
    // Needed even after SetRow, which runs no handler when that row was already selected.
    ShowMonth(found);
}

void TFrmDisplayList::ShowMonth(int force) {
    const int m = numberIn(StringGrid2, StringGrid2->Row());
    if (force != 0 || (m != 0 && m != ShownMonth)) {
        ShownMonth = uint16_t(m);
        Label2->setText(QString::number(m) + QStringLiteral("月每日打印数量"));
        Label2->adjustSize();
        // A 30-day month gets 31 rows, counting the header.
        StringGrid3->SetRowCount(report::daysInMonth(ShownYear, m) + 1);
        int row = 0;
        for (const report::Row& day : report::dayRows(image_, ShownYearRecord, ShownYear, m))
            fillRow(StringGrid3, ++row, day);
        StringGrid3->SetRowCount(row + 1);
    }
    // A click on a month stops here. A forced call also selects today's day number in whatever
    // month is shown, if a row holds it.
    if (force == 0) return;
    const int found = findRow(StringGrid3, today_().day());
    if (found != 0) StringGrid3->SetRow(found);
}

void TFrmDisplayList::StringGrid1Click() {
    ShowYear(0);
}

void TFrmDisplayList::StringGrid2Click() {
    ShowMonth(0);
}

void TFrmDisplayList::Button1Click() {
    reject();
}

void TFrmDisplayList::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing;
    // skipping them leaves a moved window in place.
    if (!event->spontaneous()) centreOnScreen(*this);
}
