// The folders a search covers, one per row, with whether the search index covers each (then
// the folder is searched through the index, else walked). Add browses for one more folder,
// Delete removes the selected row; OK hands the rows back in their order, Cancel nothing.
#pragma once
#include "DlgExt.h"

#include <string>
#include <vector>

class CListCtrlExt;
class CMainOpt;
class QPushButton;

class CFFindFoldsDlg : public CDlgExt {
    Q_OBJECT
public:
    // indexPath: the index asked for the crawl scope (empty: the user's own).
    CFFindFoldsDlg(std::vector<std::string> folders, CMainOpt& opts, std::string indexPath, QWidget* parent = nullptr);

    const std::vector<std::string>& Folders() const { return m_folders; }
    void accept() override;

    void OnAdd();
    void OnDelete();
    // The row of a folder: the folder and "on" or "off".
    void AddFolderRow(const std::string& folder);

    CListCtrlExt* List() const { return m_list; }
    QPushButton* DeleteButton() const { return m_delete; }

protected:
    void done(int result) override;

private:
    void UpdateDeleteButton();
    void SelectRow(int row);
    std::string IndexingText(const std::string& folder) const;

    CMainOpt& m_opts;
    std::string m_indexPath;
    std::vector<std::string> m_folders;
    CListCtrlExt* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
};
