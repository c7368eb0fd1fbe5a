// Texts of dialog controls: the buttons and labels every dialog shares, kept in the program's
// string table like every other user text (so they follow its language). Each dialog library
// keeps its own texts in a table of its own; UiText loads any of them as a QString. Texts of
// these tables that take arguments use Qt's %1, %2 (QString::arg), not printf forms.
#pragma once
#include <QString>

namespace UiStr {
constexpr unsigned kOk = 62000, kCancel = 62001, kClose = 62002, kError = 62003, kBrowse = 62004;
constexpr unsigned kApply = 62005, kClear = 62006, kView = 62007, kOpenFolder = 62008, kOpen = 62009;
constexpr unsigned kUserName = 62010, kPassword = 62011, kFileLabel = 62012, kNotesLabel = 62013;
constexpr unsigned kSettings = 62014, kSettingsMore = 62015, kTextFileFilter = 62016, kRestoreDefault = 62017;
// The result lists' menus of the find windows.
constexpr unsigned kOpenFileItem = 62018, kOpenDocketItem = 62019, kShowDetailsItem = 62020, kDoubleClick = 62021;
// The file dialog's own labels and buttons.
constexpr unsigned kLookIn = 62022, kFileName = 62023, kFilesOfType = 62024, kSave = 62025, kBack = 62026;
constexpr unsigned kForward = 62027, kParentFolder = 62028, kNewFolder = 62029, kListView = 62030;
constexpr unsigned kDetailView = 62031;
} // namespace UiStr

class QDialogButtonBox;

// The text of a string-table id as a QString (empty when the table has none).
QString UiText(unsigned id);

// Gives a button box's standard buttons (OK, Cancel, Close, Apply) the table's texts.
void SetButtonBoxTexts(QDialogButtonBox* box);
