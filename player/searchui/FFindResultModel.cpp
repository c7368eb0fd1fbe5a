/*
 * Turns search results into table rows. AddRow formats the cell texts once and keeps the raw times
 * and duration beside them, so that sort compares numbers where a column has them and texts
 * elsewhere. Each row carries the index of its result, which moves with the row when it is sorted.
 * The titles set the column count, and for the server kind also how many fields a row takes, so
 * SetColumns has to come before the rows it is meant for.
 */
#include "FFindResultModel.h"

#include "DebugProtText.h"
#include "FFindResTip.h"
#include "PathUtil.h"
#include "TimeText.h"

#include <algorithm>

namespace {

QString TimeCell(uint64_t ft)
{
    // Shown as stored: the recordings keep the court's local time.
    return QString::fromStdString(FileTimeToText(ft, FTT_DATE | FTT_TIME | FTT_NOLOCAL));
}

// Compares instead of subtracting, because the unsigned times would wrap: for 1 and 2 this gives
// -1, where 1 - 2 as uint64_t is a huge positive number.
template<class T> int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

CFFindResultModel::CFFindResultModel(Kind kind, QObject* parent) : QAbstractTableModel(parent), m_kind(kind)
{
    if (kind == kFiles)
        m_titles = {"Name", "In Folder", "Recording Start-Time", "Recording End-Time", "Duration [h:m:s]"};
    else if (kind == kServer)
        m_titles = {"Recording Start-Time"};
    else
        m_titles = {QString(), "Recording Start-Time"};
}

void CFFindResultModel::SetFirstDocketName(const QString& name)
{
    if (m_kind != kDockets)
        return;
    m_titles[kColDockValue] = name;
    emit headerDataChanged(Qt::Horizontal, kColDockValue, kColDockValue);
}

void CFFindResultModel::SetColumns(const QStringList& titles)
{
    // A full reset, since the rows and the number of columns change together; old rows were cut to
    // the old titles.
    beginResetModel();
    m_rows.clear();
    m_titles = titles;
    endResetModel();
}

bool CFFindResultModel::AddRow(int index, const CFFindRes& result)
{
    if (result.strPath.empty())
        return false;
    Row row;
    row.index = index;
    row.start = result.ftStart;
    row.end = result.ftEnd;
    row.duration = result.nDuration;
    if (m_kind == kServer) {
        // The server names the start time itself; the fields follow while there are columns.
        row.texts = {QString::fromStdString(result.strName)};
        // Column 0 holds the start time, so column c takes field c - 1. With 3 titles and 5
        // fields, c runs over 1 and 2 and reads fields 0 and 1; the last limit keeps the index
        // inside strDockValue.
        for (int c = 1; c < int(m_titles.size()) && uint32_t(c) <= result.nDockCnt && c <= kFFindDockFields; ++c)
            row.texts << QString::fromStdString(result.strDockValue[c - 1]);
    } else if (m_kind == kFiles) {
        const PathParts parts = SplitPath(result.strPath);
        row.texts = {QString::fromStdString(parts.NameExt), QString::fromStdString(parts.FolderRootBs),
            TimeCell(result.ftStart), TimeCell(result.ftEnd),
            QString::fromStdString(SecToTimeText(double(result.nDuration), 0, 4))};
    } else {
        row.texts = {QString::fromStdString(result.strDockValue[0]), TimeCell(result.ftStart)};
        // The tip is made here and not on demand, so switching SetRowTips affects only rows added
        // later.
        if (m_bRowTips) {
            CFFindRes copy = result;
            row.tip = QString::fromStdString(FFindResRowTip(copy));
        }
    }
    // The view has to be told the position before the vector grows: with 5 rows present, the new
    // one is announced as row 5.
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
    return true;
}

void CFFindResultModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int CFFindResultModel::Compare(const Row& a, const Row& b, int column) const
{
    if (m_kind == kFiles && column == kColStart)
        return Order(a.start, b.start);
    if (m_kind == kFiles && column == kColEnd)
        return Order(a.end, b.end);
    if (m_kind == kFiles && column == kColDuration)
        return Order(a.duration, b.duration);
    if (m_kind == kDockets && column == kColDockStart)
        return Order(a.start, b.start);
    return a.texts.value(column).compare(b.texts.value(column), Qt::CaseInsensitive);
}

void CFFindResultModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    const int direction = order == Qt::AscendingOrder ? 1 : -1;
    emit layoutAboutToBeChanged();
    // A stable sort keeps equal rows in their earlier order, so sorting by name and then by folder
    // leaves the names ordered within each folder. The direction is applied to the comparison, so
    // equal rows keep that order when descending too.
    std::stable_sort(m_rows.begin(), m_rows.end(),
        [&](const Row& a, const Row& b) { return Compare(a, b, column) * direction < 0; });
    emit layoutChanged();
}

int CFFindResultModel::ResultIndex(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].index : -1;
}

int CFFindResultModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent gets 0 rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CFFindResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant CFFindResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.texts.value(index.column());
    // Rows without a tip of their own show the cell's full text.
    case Qt::ToolTipRole: return row.tip.isEmpty() ? row.texts.value(index.column()) : row.tip;
    case Qt::UserRole: return row.index;
    case Qt::TextAlignmentRole:
        if (m_kind == kFiles && index.column() == kColDuration)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant CFFindResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_titles.value(section);
}
