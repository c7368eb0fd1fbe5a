// The choice the text copy, the text export and the print share: all bookmarks or only the
// selected ones, and which data (the check list with its "(empty)" marks). The dialogs own
// one each and put its controls into their layout; the choice is kept in three options of a
// family ("CopyTxt..." or "PrintTxt...").
#pragma once
#include "CopyTxtRules.h"
#include "WorkBook.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class CCheckListBoxHighDPI;
class CMainOpt;
class IBookWndHost;
class QGridLayout;
class QLabel;
class QRadioButton;
class QWidget;

// What the choice reads of the open recording.
struct CopyTxtSource {
    // The work file's presence report for all (false) or only the selected bookmarks.
    std::function<BookTextPresence(bool selectedOnly)> presence;
    // The number of bookmarks selected in the main bookmark list (0 without one).
    std::function<int()> selectedCount;
};

class CCopyTxtBase {
public:
    // family: "CopyTxt" or "PrintTxt"; the choice is read from its options.
    CCopyTxtBase(IBookWndHost& host, CopyTxtSource source, std::string family);
    virtual ~CCopyTxtBase();

    // The controls, made over parent: "<lead>" with the two buttons, "Include data:" with the
    // check list; a button click refills the list.
    void MakeControls(QWidget* parent, const QString& lead);
    QLabel* ModeLabel() const { return m_modeLabel; }
    QLabel* ListLabel() const { return m_listLabel; }
    QWidget* ModeButtons() const { return m_modeBox; }
    QRadioButton* AllButton() const { return m_all; }
    QRadioButton* SelectedButton() const { return m_selected; }
    CCheckListBoxHighDPI* CheckList() const { return m_list; }

    // (Re)fills the check list for the selection mode, keeping the checks it had.
    void FillList();
    // The check list into the file-notes choice and the bits.
    void ReadList();
    std::string GetSelText() const;
    // One of the two buttons was clicked.
    void OnModeClicked();
    // The check list read and checked: false, after the warning box, when nothing is chosen
    // or no bookmark is selected for "only selected".
    bool AcceptChoice();
    // The choice into its options.
    void SaveChoice();

    bool FileNotes() const { return m_fileNotes; }
    int32_t Bits() const { return m_bits; }
    bool SelectedOnly() const { return m_selectedOnly; }

protected:
    IBookWndHost& Host() { return m_host; }

private:
    const CopyTxtEmpty& Emptiness();
    std::string Opt(const char* suffix) const { return m_family + suffix; }

    IBookWndHost& m_host;
    CopyTxtSource m_source;
    std::string m_family;
    std::optional<CopyTxtEmpty> m_empty[2]; // all, selected: computed once each
    bool m_fileNotes = false;
    int32_t m_bits = 0;
    bool m_selectedOnly = false;
    std::string m_baseText;
    QLabel* m_modeLabel = nullptr;
    QLabel* m_listLabel = nullptr;
    QWidget* m_modeBox = nullptr;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_selected = nullptr;
    CCheckListBoxHighDPI* m_list = nullptr;
};
