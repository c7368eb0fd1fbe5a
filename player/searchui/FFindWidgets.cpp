/*
 * Builds the input controls and result list of the find windows and moves their contents to and
 * from the option store. A text field's history passes through three forms: the stored list, the
 * combo's items and the combo's edit text; the history rules work on plain string vectors, and
 * SetComboItems writes a result back into the widget. Dates travel as SYSTEMTIME and are stored as
 * four integers. Nothing is kept here between calls, so the widgets and the COptProf hold the
 * whole state.
 */
#include "FFindWidgets.h"

#include "ComboBoxExt.h"
#include "DateTimeCtrlExt.h"
#include "FFindFormRules.h"
#include "FFindResultModel.h"
#include "OptProf.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

using hvk::platform::SYSTEMTIME;

namespace FFindUi {

SYSTEMTIME SysTimeOfDate(const QDate& d)
{
    SYSTEMTIME t {};
    t.wYear = uint16_t(d.year());
    t.wMonth = uint16_t(d.month());
    // Qt counts Monday as 1 to Sunday as 7, SYSTEMTIME counts Sunday as 0: 7 % 7 gives 0, while
    // Saturday stays 6.
    t.wDayOfWeek = uint16_t(d.dayOfWeek() % 7);
    t.wDay = uint16_t(d.day());
    return t;
}

// The weekday is ignored; year, month and day that form no calendar day give an invalid QDate.
QDate DateOfSysTime(const SYSTEMTIME& t)
{
    return QDate(t.wYear, t.wMonth, t.wDay);
}

CDateTimeCtrlExt* NewDatePicker(QWidget* parent, const char* name)
{
    auto* p = new CDateTimeCtrlExt(parent);
    p->setObjectName(name);
    p->setDisplayFormat("yyyy-MM-dd");
    p->setCalendarPopup(true);
    p->setDate(QDate::currentDate());
    return p;
}

CComboBoxExt* NewCombo(QWidget* parent, const QString& name)
{
    auto* c = new CComboBoxExt(parent);
    c->setObjectName(name);
    c->setEditable(true);
    // Enter must not add the typed text as an item; the history changes only through the functions
    // below.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->SubclassChildren();
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return c;
}

std::vector<std::string> ComboItems(const QComboBox* c)
{
    std::vector<std::string> items;
    for (int i = 0; i < c->count(); ++i)
        items.push_back(c->itemText(i).toStdString());
    return items;
}

void SetComboItems(CComboBoxExt* c, const std::vector<std::string>& items, const std::string& value)
{
    c->clear();
    for (const std::string& s : items)
        c->addItem(QString::fromStdString(s));
    // The text comes last because clear() empties it and the first item added to an empty combo
    // becomes current.
    c->SetEditText(QString::fromStdString(value));
}

std::string ComboValue(const QComboBox* c)
{
    return c->currentText().toStdString();
}

void LoadComboHistory(CComboBoxExt* combo, COptProf& opts, const std::string& name)
{
    std::string value;
    const std::vector<std::string> shown = HistoryForShow(opts.GetOptStrList(name.c_str()), &value);
    SetComboItems(combo, shown, value);
}

void SaveComboHistory(CComboBoxExt* combo, COptProf& opts, const std::string& name)
{
    std::vector<std::string> items = ComboItems(combo);
    HistoryForSave(items, ComboValue(combo));
    opts.SetOptStrList(name.c_str(), items);
}

void PushComboHistory(CComboBoxExt* combo)
{
    // Read before the list is rebuilt, which would wipe the typed text. A negative PushHistory
    // result leaves the combo untouched.
    const std::string value = ComboValue(combo);
    std::vector<std::string> items = ComboItems(combo);
    if (PushHistory(items, value) >= 0)
        SetComboItems(combo, items, value);
}

bool ReadDateOpt(COptProf& opts, const char* name, SYSTEMTIME* out)
{
    const std::vector<int32_t> v = opts.GetOptIntArray(name);
    if (v.size() != 4)
        return false;
    *out = IntsToSystemTime(v.data());
    return true;
}

void WriteDateOpt(COptProf& opts, const char* name, const SYSTEMTIME& t)
{
    int32_t v[4];
    SystemTimeToInts(t, v);
    opts.SetOptIntArray(name, v, 4);
}

QTableView* NewList(QWidget* parent, const char* name, CFFindResultModel* model)
{
    auto* list = new QTableView(parent);
    list->setObjectName(name);
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    // Row height follows the font: a 15 pixel font gives 21 pixel rows.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->horizontalHeader()->setSectionsClickable(true);
    list->horizontalHeader()->setSortIndicatorShown(false);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

// The selected rows in list order; the first is the one a command acts on.
QList<int> SelectedRows(QTableView* list)
{
    QList<int> rows;
    if (!list->selectionModel())
        return rows;
    for (const QModelIndex& i : list->selectionModel()->selectedRows())
        rows.append(i.row());
    // Qt does not promise row order here; rows picked as 7, then 2, become 2, 7.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace FFindUi
