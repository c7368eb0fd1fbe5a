// The folders a search covers, one per row, with whether the search index covers each (then
// the folder is searched through the index, else walked). Add browses for one more folder,
// Delete removes the selected row; OK hands the rows back in their order, Cancel nothing.
// Index puts the selected folder into the search index and Stop Indexing takes it out again
// (a folder of its own is forgotten, one below an indexed folder left out); either starts the
// background pass that brings the index up to date. A line under the list tells the index's
// state (recordings, folders, whether a pass runs) and, once, that a damaged index was made
// anew; it is read again every second while the dialog is open.
#pragma once
#include "DlgExt.h"

#include <string>
#include <vector>

class CListCtrlExt;
class CMainOpt;
class QLabel;
class QPushButton;
class QTimer;

class CFFindFoldsDlg : public CDlgExt {
    Q_OBJECT
public:
    // indexPath: the index asked for the crawl scope (empty: the user's own).
    CFFindFoldsDlg(std::vector<std::string> folders, CMainOpt& opts, std::string indexPath, QWidget* parent = nullptr);

    const std::vector<std::string>& Folders() const { return m_folders; }
    void accept() override;

    void OnAdd();
    void OnDelete();
    // The selected folder into the index, or out of it; false with the reason shown when the
    // index refuses (the folder is gone, the index file cannot be written).
    bool OnIndex();
    bool OnStopIndexing();
    // Reads the index's state into the state line and the buttons.
    void UpdateIndexState();
    // The row of a folder: the folder and "on" or "off".
    void AddFolderRow(const std::string& folder);

    CListCtrlExt* List() const { return m_list; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* IndexButton() const { return m_index; }
    QPushButton* StopIndexButton() const { return m_unindex; }
    QLabel* StateLine() const { return m_state; }

protected:
    void done(int result) override;

private:
    void UpdateDeleteButton();
    void SelectRow(int row);
    std::string IndexingText(const std::string& folder) const;
    std::string SelectedFolder() const;
    void UpdateIndexButtons();
    void RefreshIndexing();
    bool ChangeIndex(bool index);

    CMainOpt& m_opts;
    std::string m_indexPath;
    std::vector<std::string> m_folders;
    CListCtrlExt* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_index = nullptr;
    QPushButton* m_unindex = nullptr;
    QLabel* m_state = nullptr;
    QTimer* m_poll = nullptr;
    std::string m_notice; // of a renewed damaged index, kept for the dialog's life
};
