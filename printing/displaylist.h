#pragma once

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QDate>
#include <QDialog>
#include <QTableWidget>

class QLabel;
class QPushButton;

// A grid with a fixed header row 0 and whole-row selection, numbered as the report's
// handlers count rows: row 0 is the header, rows 1..RowCount() - 1 hold data.
//
// Every left click in a cell runs onClick once, also a click on the row already selected.
// Selecting another row from code (SetRow) or with the arrow keys runs it too, but only when
// the row changes; changing the row count does not, and keeps the selected row inside the
// rows that remain.
class StringGrid : public QTableWidget {
    Q_OBJECT

  public:
    explicit StringGrid(QWidget* parent = nullptr);

    std::function<void()> onClick;

    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int count);  // at least 1, the header alone
    int Row() const { return row_; }
    void SetRow(int row);
    // Row 0 is the header. A cell outside the grid reads as empty.
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void currentRowChanged(int qtRow);
    void showRow();

    int row_ = 1;
    bool quiet_ = false;
};

// The print report: prints per year, per month of the selected year and per day of the
// selected month, A6, A5 and A4 each, with the all-time totals below. Read-only; it works on
// its own copy of the statistics image.
class TFrmDisplayList : public QDialog {
    Q_OBJECT

  public:
    // today gives the local date the report marks; FormCreate runs here.
    TFrmDisplayList(const QByteArray& statsImage, std::function<QDate()> today,
                    QWidget* parent = nullptr);

    void FormCreate();
    void Button1Click();
    void StringGrid1Click();
    void StringGrid2Click();

    void FillYears();
    void ShowYear(int force);
    void ShowMonth(int force);

    // The controls keep the kiosk's numbered names; what each one is:
    StringGrid* StringGrid1 = nullptr;  // the years
    StringGrid* StringGrid2 = nullptr;  // the months of the year shown
    StringGrid* StringGrid3 = nullptr;  // the days of the month shown
    QLabel* Label1 = nullptr;           // "<year>年每月打印数量" over the months
    QLabel* Label2 = nullptr;           // "月每日打印数量" over the days
    QLabel* Label3 = nullptr;           // the totals line
    QPushButton* Button1 = nullptr;     // closes the report

    uint16_t ShownYear = 0;
    uint16_t ShownMonth = 0;
    int ShownYearRecord = -1;  // record index in the image, -1 while none is shown

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QByteArray image_;
    std::function<QDate()> today_;
};
