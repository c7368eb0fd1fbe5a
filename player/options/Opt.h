// The modal "Options" dialog: a tree of pages on the left, the shown page on the right, OK,
// Cancel, Apply and Help below. The pages edit a working copy of the application's option set;
// Apply checks every page and only then copies the working copy back and writes it.
#pragma once
#include "DlgExt.h"
#include "FootMap.h"

#include <QPixmap>
#include <array>
#include <memory>
#include <string>
#include <vector>

class CMainOpt;
class COptExt;
class IOptHost;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class COpt : public CDlgExt {
    Q_OBJECT
public:
    static constexpr int kTemplate = 130;
    static constexpr int kPageCount = 8;
    // Ordinals of the pages in the tree.
    enum Page { kPlay = 0, kSpeed, kStartup, kHotKey, kFCtrl, kGen, kSecur, kNota };
    // Site codes of Apply's refusals.
    static constexpr const char* kSiteNoWrite = "HS43Z4LBRAUA5KJ";
    static constexpr const char* kSiteProfReadOnly = "NJK5AW96YGJ5HL4";
    static constexpr const char* kSiteWriteFailed = "E6J4RFTWGUWU8ZD";

    COpt(QWidget* parent, IOptHost& host, bool readOnly);
    ~COpt() override;

    IOptHost& Host() const { return m_host; }
    CMainOpt& WorkOpt() const { return *m_pOpt; }
    bool IsReadOnly() const { return m_bReadOnly; }
    bool IsApplied() const { return m_bApplied; }

    bool Apply();
    void EnableApply();
    void SelectPage(int index);
    // Rebuilds the foot-control page from the working copy (after its trouble page changed the
    // device options).
    void RecreateFCtrlPage();
    // The same, queued: the page that asks for it is destroyed by it.
    void PostFCtrlReload();
    // Posted to itself by a page whose failure is recorded in g_MessErr.
    void PostShowError();

    int CurPage() const { return m_nCurPage; }
    COptExt* PageAt(int index) const { return m_Pages[size_t(index)].page; }
    QTreeWidget* Tree() const { return m_tree; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* ApplyButton() const { return m_apply; }
    const QPixmap& BrowseIcon(bool enabled) const { return enabled ? m_iconBrowse : m_iconBrowseDis; }

    // Foot-control state of the dialog.
    std::vector<FCtrlList> m_FCtrlList;
    bool m_bFCtrlListed = false;
    bool m_bFCtrlPageNew = false;
    int m_nFCtrlId = 0;
    // The playback device chosen on the playback page.
    std::string m_strPlayDev;
    // Set by the pages whose saving the caller acts on.
    bool m_bDocketChanged = false;
    bool m_bHotKeysChanged = false;

    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    struct PageEntry {
        COptExt* page = nullptr;
        QTreeWidgetItem* item = nullptr;
        int order = 0;
        int templ = 0;
    };
    void SetCaption();
    void BuildPages();
    COptExt* MakePage(int ordinal);
    void AddPage(int ordinal, COptExt* page);
    void BuildFCtrlPage();
    void OnSelectionChanged(QTreeWidgetItem* now, QTreeWidgetItem* before);
    void SelectItemQuietly(int index);
    bool CheckProfileWritable();
    void OnHelp();
    void SaveLastPage();

    IOptHost& m_host;
    std::array<PageEntry, 10> m_Pages {};
    int m_nPages = kPageCount;
    bool m_bReadOnly;
    bool m_bApplied = false;
    std::unique_ptr<CMainOpt> m_pOpt;
    int m_nCurPage = -1;
    QPixmap m_iconBrowse, m_iconBrowseDis;
    QTreeWidget* m_tree = nullptr;
    QWidget* m_place = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_help = nullptr;
    bool m_bLastPageSaved = false;
};
