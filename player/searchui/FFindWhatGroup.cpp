/*
 * Builds the rows of search criteria and later clears their docket fields or passes their contents
 * to and from the options. Build comes first, since the other methods use the control pointers it
 * fills in; the widgets themselves belong to their Qt parents. Each docket slot holds a combo, a
 * check box and a date picker, and the field description passed to a method decides which of them
 * counts. Those methods loop over definitions, not slots: f.slot[i] gives the controls of
 * definition i, and a negative value means it has none.
 */
#include "FFindWhatGroup.h"

#include "ComboBoxExt.h"
#include "DateTimeCtrlExt.h"
#include "FFindWidgets.h"
#include "StringTable.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

using namespace FFindUi;

namespace {

constexpr unsigned IDS_FIND_WHAT = 62800, IDS_TEXT = 62801, IDS_MORE = 62802, IDS_RECORDING_DATE = 62803;
constexpr unsigned IDS_DATE_TO = 62804, IDS_CLEAR_FIELDS = 62805;

const StrTableEntry kStrings[] = {
    {IDS_FIND_WHAT, "Find what", "Rechercher"},
    {IDS_TEXT, "Text:", "Texte :"},
    {IDS_MORE, "More >>", "Plus >>"},
    {IDS_RECORDING_DATE, "Recording date:", "Date d'enregistrement :"},
    {IDS_DATE_TO, "to", "au"},
    {IDS_CLEAR_FIELDS, "Clear Fields", "Effacer les champs"},
};
// Registration runs as the initializer of a constant, so the strings are in place once static
// initialization of this code is over.
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

QString Text(unsigned id)
{
    (void)kRegistered;
    return QString::fromUtf8(FindStr(id));
}

// Names are numbered consecutively from the first: 3100 and slot 4 give ctrl3104.
QString Name(int first, int slot)
{
    return QString("ctrl%1").arg(first + slot);
}

void BuildFields(FFindWhatGroup& g, const FFindWhatIds& ids, int count)
{
    g.fieldArea = new QWidget(g.group);
    auto* grid = new QGridLayout(g.fieldArea);
    grid->setContentsMargins(0, 0, 0, 0);
    // Creates count slots but stops at kSlots, the size of the control arrays.
    for (int s = 0; s < count && s < FFindWhatGroup::kSlots; ++s) {
        g.title[s] = new QLabel(g.fieldArea);
        g.title[s]->setObjectName(Name(ids.title, s));
        g.field[s] = NewCombo(g.fieldArea, Name(ids.field, s));
        g.check[s] = new QCheckBox(g.fieldArea);
        g.check[s]->setObjectName(Name(ids.check, s));
        // The Latin-1 bytes are a temporary that lasts until the end of this statement, so the
        // name pointer is good only during the call.
        g.date[s] = NewDatePicker(g.fieldArea, Name(ids.date, s).toLatin1().constData());
        auto* cell = new QHBoxLayout;
        cell->addWidget(g.field[s], 1);
        cell->addWidget(g.check[s]);
        cell->addWidget(g.date[s], 1);
        // Five slots fill the left half, the rest the right half: slot 7 gets its title at row 2,
        // column 2 and its controls in column 3. This holds for ten slots; slot 10 would land on
        // slot 5.
        const int row = s % 5, col = s < 5 ? 0 : 2;
        grid->addWidget(g.title[s], row, col);
        grid->addLayout(cell, row, col + 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

void BuildDateRow(FFindWhatGroup& g, const FFindWhatIds& ids)
{
    g.dateRow = new QHBoxLayout;
    g.dateRow->addWidget(new QLabel(Text(IDS_RECORDING_DATE), g.group));
    g.fromCheck = new QCheckBox(g.group);
    g.fromCheck->setObjectName(ids.fromCheck);
    g.fromDate = NewDatePicker(g.group, ids.fromDate);
    g.toCheck = new QCheckBox(Text(IDS_DATE_TO), g.group);
    g.toCheck->setObjectName(ids.toCheck);
    g.toDate = NewDatePicker(g.group, ids.toDate);
    g.clear = new QPushButton(Text(IDS_CLEAR_FIELDS), g.group);
    g.clear->setObjectName(ids.clear);
    g.dateRow->addWidget(g.fromCheck);
    g.dateRow->addWidget(g.fromDate);
    g.dateRow->addWidget(g.toCheck);
    g.dateRow->addWidget(g.toDate);
    g.dateRow->addStretch(1);
    g.dateRow->addWidget(g.clear);
}

} // namespace

FFindWhatGroup FFindWhatGroup::Build(QWidget* owner, const FFindWhatIds& ids, int count)
{
    FFindWhatGroup g;
    g.group = new QGroupBox(Text(IDS_FIND_WHAT), owner);
    g.group->setObjectName(ids.group);
    g.layout = new QVBoxLayout(g.group);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(Text(IDS_TEXT), g.group));
    g.text = NewCombo(g.group, ids.text);
    textRow->addWidget(g.text, 1);
    g.more = new QPushButton(Text(IDS_MORE), g.group);
    g.more->setObjectName(ids.more);
    textRow->addWidget(g.more);
    g.layout->addLayout(textRow);
    // Neither the field area nor the date row is added to the group's layout here; both are
    // returned in g for the caller to place.
    BuildFields(g, ids, count);
    BuildDateRow(g, ids);
    return g;
}

// Empties the text and the docket fields that have a slot; the recording date row keeps its state.
void FFindWhatGroup::ClearFields(const FFindWhatFields& f) const
{
    text->SetEditText(QString());
    for (int i = 0; i < f.count; ++i) {
        const int s = f.slot[i];
        if (s < 0)
            continue;
        if (f.isDate(i)) {
            // The flag lives in storage that f only points to, so the caller sees the change. It
            // is reset before the box is unchecked, so a handler of the toggle already finds it
            // false. The picker is disabled explicitly because an already unchecked box sends no
            // signal.
            f.dateUsed[i] = false;
            check[s]->setChecked(false);
            date[s]->setEnabled(false);
        } else {
            field[s]->SetEditText(QString());
        }
    }
}

void FFindWhatGroup::LoadFieldHistories(
    const FFindWhatFields& f, COptProf& opts, const std::function<std::string(int)>& historyName) const
{
    // Date fields are skipped because their combo is not the control in use.
    for (int i = 0; i < f.count; ++i)
        if (f.slot[i] >= 0 && !f.isDate(i))
            LoadComboHistory(field[f.slot[i]], opts, historyName(i));
}

void FFindWhatGroup::SaveFieldHistories(const FFindWhatFields& f, COptProf& opts,
    const std::function<std::string(int)>& historyName, const std::function<std::string(int)>& dateName) const
{
    for (int i = 0; i < f.count; ++i) {
        const int s = f.slot[i];
        if (s < 0)
            continue;
        // A date is written only while its field is in use; otherwise this call leaves the stored
        // date untouched.
        if (!f.isDate(i))
            SaveComboHistory(field[s], opts, historyName(i));
        else if (f.dateUsed[i])
            WriteDateOpt(opts, dateName(i).c_str(), SysTimeOfDate(date[s]->date()));
    }
}

// Works on the combos alone and takes no option store; writing to the options is left to
// SaveFieldHistories.
void FFindWhatGroup::PushFieldHistories(const FFindWhatFields& f) const
{
    for (int i = 0; i < f.count; ++i)
        if (f.slot[i] >= 0 && !f.isDate(i))
            PushComboHistory(field[f.slot[i]]);
}
