// The "General" page: the default folder of the file dialogs, where the program goes when it
// is minimized, the panes that open with a recording, the listen-only open mode and signature
// verification on open. Missing folders are created at Apply when the user asked for it.
#pragma once
#include "OptExt.h"
#include "OptHost.h"

#include <string>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

class COptGen : public COptExt {
    Q_OBJECT
public:
    static constexpr int kTemplate = 137;
    static constexpr const char* kSiteTempFolder = "MK9E5XY2VL8F79K";
    static constexpr const char* kSiteDefFolder = "PT27L8CM8LJMA5X";
    explicit COptGen(COpt* owner);

    void RestoreDefaults() override;
    bool IsDefault() override;
    void UpdateCtrls() override;
    bool LeavePage(int apply) override;
    bool SaveOpt() override;
    void InitPage() override;
    void ReadOpt() override;
    bool ReadControls() override;
    void WriteControls() override;

    void Browse();
    void Advanced();

    QLineEdit* FolderEdit() const { return m_folder; }
    QRadioButton* ThisFolderRadio() const { return m_thisFolder; }
    QCheckBox* VerifyBox() const { return m_verify; }
    QCheckBox* NoMessBox() const { return m_noMess; }

    std::string m_foldDefThis, m_defAsked;
    int m_defCreate = 0;
    int m_foldDefType = 0, m_bookAutoShow = 0, m_fnoteAutoShow = 0, m_autoVideo = 0, m_minMode = 0;
    int m_onlineOpen = 0, m_verifyOpen = 0, m_verifyNoMess = 0;
    GenAdvValues m_adv;

private:
    bool CreateAsked(const std::string& folder, int create, const char* site, bool focusEdit);

    QRadioButton* m_lastUsed = nullptr;
    QRadioButton* m_thisFolder = nullptr;
    QLineEdit* m_folder = nullptr;
    QToolButton* m_browse = nullptr;
    QButtonGroup* m_minGroup = nullptr;
    QCheckBox* m_fnote = nullptr;
    QCheckBox* m_book = nullptr;
    QCheckBox* m_video = nullptr;
    QCheckBox* m_online = nullptr;
    QCheckBox* m_verify = nullptr;
    QCheckBox* m_noMess = nullptr;
};
