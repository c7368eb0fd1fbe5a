// The small widget helpers of the find windows (find in files and the server find): the text
// fields with their histories, the date pickers and the dates they keep as options.
#pragma once
#include "WinTime.h"

#include <QDate>
#include <QList>
#include <QString>
#include <string>
#include <vector>

class CComboBoxExt;
class CDateTimeCtrlExt;
class COptProf;
class CFFindResultModel;
class QComboBox;
class QTableView;
class QWidget;

namespace FFindUi {
hvk::platform::SYSTEMTIME SysTimeOfDate(const QDate& d);
QDate DateOfSysTime(const hvk::platform::SYSTEMTIME& t);
CDateTimeCtrlExt* NewDatePicker(QWidget* parent, const char* name);
// An editable text field with a history list.
CComboBoxExt* NewCombo(QWidget* parent, const QString& name);
std::vector<std::string> ComboItems(const QComboBox* c);
void SetComboItems(CComboBoxExt* c, const std::vector<std::string>& items, const std::string& value);
std::string ComboValue(const QComboBox* c);
// A text field's history option: shown (its first entry the field's value), stored when the
// window closes, and the searched value put in front when a search starts.
void LoadComboHistory(CComboBoxExt* combo, COptProf& opts, const std::string& name);
void SaveComboHistory(CComboBoxExt* combo, COptProf& opts, const std::string& name);
void PushComboHistory(CComboBoxExt* combo);
// A date kept as four integers; false when the option does not hold exactly four.
bool ReadDateOpt(COptProf& opts, const char* name, hvk::platform::SYSTEMTIME* out);
void WriteDateOpt(COptProf& opts, const char* name, const hvk::platform::SYSTEMTIME& t);
// A result list: whole rows selected, no editing, header clicks sort, a context menu.
QTableView* NewList(QWidget* parent, const char* name, CFFindResultModel* model);
// The selected rows in list order; the first is the one a command acts on.
QList<int> SelectedRows(QTableView* list);
} // namespace FFindUi
