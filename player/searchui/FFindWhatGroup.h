// The "Find what" group both find windows show (find in files and the server find): the text
// row with More, ten field rows (slots 0-4 the left column, 5-9 the right: a title, a text field,
// a date check and a date picker) and the recording-date row. Each window gives its own control
// ids and lays the parts out in its own order.
#pragma once
#include <functional>
#include <string>

class CComboBoxExt;
class CDateTimeCtrlExt;
class COptProf;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

struct FFindWhatIds {
    const char* group;
    const char* text;
    const char* more;
    // The first id of each column of field controls (slot s takes first + s).
    int title, field, check, date;
    const char* fromCheck;
    const char* fromDate;
    const char* toCheck;
    const char* toDate;
    const char* clear;
};

// A window's field definitions as the group shows them: slot[def] is the row of definition def
// (-1: not shown), isDate(def) tells a date field, dateUsed[def] whether its date takes part.
struct FFindWhatFields {
    const int* slot;
    int count;
    std::function<bool(int)> isDate;
    bool* dateUsed;
};

struct FFindWhatGroup {
    static constexpr int kSlots = 10;

    QGroupBox* group = nullptr;
    QVBoxLayout* layout = nullptr; // the group's; the text row is in it
    CComboBoxExt* text = nullptr;
    QPushButton* more = nullptr;
    QWidget* fieldArea = nullptr; // not yet in the layout
    QLabel* title[kSlots] = {};
    CComboBoxExt* field[kSlots] = {};
    QCheckBox* check[kSlots] = {};
    CDateTimeCtrlExt* date[kSlots] = {};
    QHBoxLayout* dateRow = nullptr; // not yet in the layout
    QCheckBox* fromCheck = nullptr;
    QCheckBox* toCheck = nullptr;
    CDateTimeCtrlExt* fromDate = nullptr;
    CDateTimeCtrlExt* toDate = nullptr;
    QPushButton* clear = nullptr;

    // Makes the controls of the group, with count field rows, in a group box of owner.
    static FFindWhatGroup Build(QWidget* owner, const FFindWhatIds& ids, int count);

    // Empties the text and the shown text fields; a shown date field is unchecked, its picker
    // disabled and its date no longer used.
    void ClearFields(const FFindWhatFields& f) const;
    // Shows the history of each shown text field, kept under historyName(def).
    void LoadFieldHistories(
        const FFindWhatFields& f, COptProf& opts, const std::function<std::string(int)>& historyName) const;
    // Keeps the history of each shown text field (under historyName(def)) and the date of each
    // used date field (under dateName(def)).
    void SaveFieldHistories(const FFindWhatFields& f, COptProf& opts,
        const std::function<std::string(int)>& historyName, const std::function<std::string(int)>& dateName) const;
    // Puts the searched values in front of the histories of the shown text fields.
    void PushFieldHistories(const FFindWhatFields& f) const;
};
