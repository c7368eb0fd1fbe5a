// The rows of the result lists: what a row shows and how the lists sort (stored values for the
// times and the duration, texts without case for the rest).
#include "FFindResultModel.h"

#include "TimeText.h"

#include <gtest/gtest.h>

namespace {

// Fills result models with made-up rows and reads them back through the Qt model interface, as a
// view does: cell texts, headers, tips and the order after a sort. Days are days of January 2024,
// so a larger number is a later time. Each row keeps the result index given to AddRow, and a sort
// only moves the rows; the tests therefore compare these indexes from top to bottom.
uint64_t Day(int d, int hour = 9)
{
    FileTimeFields f;
    f.year = 2024;
    f.month = 1;
    f.day = d;
    f.hour = hour;
    uint64_t ft = 0;
    FieldsToFileTime(f, ft);
    return ft;
}

CFFindRes File(const std::string& path, int startDay, int endDay, uint32_t duration)
{
    CFFindRes r;
    r.strPath = path;
    r.ftStart = Day(startDay);
    // Day 0 stands for a recording without an end time, which the result holds as 0.
    r.ftEnd = endDay ? Day(endDay) : 0;
    r.nDuration = duration;
    return r;
}

std::vector<int> Order(const CFFindResultModel& m)
{
    std::vector<int> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.push_back(m.ResultIndex(r));
    return out;
}

} // namespace

TEST(FFindResultModel, FileRowsShowNameFolderTimesAndDuration)
{
    CFFindResultModel m(CFFindResultModel::kFiles);
    ASSERT_TRUE(m.AddRow(0, File("/rec/a/one.hvk", 3, 0, 3725)));
    EXPECT_FALSE(m.AddRow(1, CFFindRes())); // no path, no row
    ASSERT_EQ(m.rowCount(), 1);
    auto cell = [&](int c) { return m.index(0, c).data().toString().toStdString(); };
    EXPECT_EQ(cell(CFFindResultModel::kColName), "one.hvk");
    EXPECT_EQ(cell(CFFindResultModel::kColFolder), "/rec/a");
    EXPECT_FALSE(cell(CFFindResultModel::kColStart).empty());
    EXPECT_EQ(cell(CFFindResultModel::kColEnd), ""); // a recording without an end time
    // 3725 seconds are 3600 + 2 * 60 + 5; minutes and seconds are filled to two digits, the hours
    // are not.
    EXPECT_EQ(cell(CFFindResultModel::kColDuration), "1:02:05");
    // The user role gives the index of the result behind the row, which is how a row leads back to
    // its result after sorting.
    EXPECT_EQ(m.index(0, 0).data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(m.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "Duration [h:m:s]");
}

TEST(FFindResultModel, SortsByStoredValuesAndCaselessTexts)
{
    CFFindResultModel m(CFFindResultModel::kFiles);
    // Durations whose texts sort otherwise ("10:00:00" comes before "9:00:00" as text), names
    // and folders in mixed case.
    m.AddRow(0, File("/rec/b/Beta.hvk", 9, 10, 9 * 3600));
    // By case-sensitive text "Beta" would come before "alpha"; without case alpha is first, so
    // ascending names give rows 1, 0, 2. The durations of 50 s, 9 h and 10 h give 2, 0, 1, where
    // their texts would put 10 h before 9 h.
    m.AddRow(1, File("/rec/A/alpha.hvk", 10, 0, 10 * 3600));
    m.AddRow(2, File("/rec/c/gamma.hvk", 2, 12, 50));
    struct Case {
        int column;
        Qt::SortOrder order;
        std::vector<int> rows;
    } cases[] = {
        {CFFindResultModel::kColName, Qt::AscendingOrder, {1, 0, 2}},
        {CFFindResultModel::kColName, Qt::DescendingOrder, {2, 0, 1}},
        {CFFindResultModel::kColFolder, Qt::AscendingOrder, {1, 0, 2}},
        {CFFindResultModel::kColStart, Qt::AscendingOrder, {2, 0, 1}},
        {CFFindResultModel::kColStart, Qt::DescendingOrder, {1, 0, 2}},
        {CFFindResultModel::kColEnd, Qt::AscendingOrder, {1, 0, 2}}, // no end time first
        {CFFindResultModel::kColDuration, Qt::AscendingOrder, {2, 0, 1}},
        {CFFindResultModel::kColDuration, Qt::DescendingOrder, {1, 0, 2}},
    };
    // The same model is sorted again and again, so each case starts from the order the last one
    // left. No two rows share a value in a sorted column, so the result does not depend on that.
    for (const Case& c : cases) {
        m.sort(c.column, c.order);
        EXPECT_EQ(Order(m), c.rows) << "column " << c.column << " order " << int(c.order);
    }
}

TEST(FFindResultModel, DocketRowsSortByTheirStoredTime)
{
    CFFindResultModel m(CFFindResultModel::kDockets);
    m.SetFirstDocketName("Case");
    CFFindRes a = File("/rec/x.hvk", 20, 0, 0);
    a.nDockCnt = 2;
    a.strDockValue[0] = "case 2";
    CFFindRes b = File("/rec/y.hvk", 5, 0, 0);
    b.nDockCnt = 2;
    b.strDockValue[0] = "Case 1";
    m.AddRow(0, a);
    m.AddRow(1, b);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Case");
    EXPECT_EQ(m.index(0, 0).data().toString(), "case 2");
    // Without row tips a cell's tip is its text; with them every field of the docket.
    EXPECT_EQ(m.index(0, 0).data(Qt::ToolTipRole).toString(), "case 2");
    CFFindResultModel tips(CFFindResultModel::kDockets);
    tips.SetRowTips(true);
    a.strDockLabel[0] = "Case";
    a.strDockLabel[1] = "Judge";
    a.strDockValue[1] = "Smith";
    tips.AddRow(0, a);
    // Read from the time column, so the docket values found in the tip cannot come from the cell's
    // own text.
    const QString tip = tips.index(0, 1).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains("case 2")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Smith")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("x.hvk")) << tip.toStdString();
    m.sort(CFFindResultModel::kColDockStart, Qt::AscendingOrder);
    // Result 1 starts on day 5 and result 0 on day 20, so the order they were added in is turned
    // round; the next sort turns it back.
    EXPECT_EQ(Order(m), (std::vector<int> {1, 0}));
    m.sort(CFFindResultModel::kColDockValue, Qt::DescendingOrder);
    EXPECT_EQ(Order(m), (std::vector<int> {0, 1}));
}
