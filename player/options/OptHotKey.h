// The "Hot Keys" page: one key per entry of the application's hot-key table and the switch
// that registers them. Its saving unregisters the system keys, puts the new keys into the
// table and registers them again; the dialog only lets it save when every page before it
// agreed, and the live keys change after the working copy is accepted (see COpt::Apply).
#pragma once
#include "OptExt.h"

#include <cstdint>
#include <vector>

class CHotKeys;
class CListCtrlExt;
class QCheckBox;
class QKeySequenceEdit;
class QPushButton;

class COptHotKey : public COptExt {
    Q_OBJECT
public:
    static constexpr int kTemplate = 135;
    static constexpr unsigned IDS_KEY_NOT_ALLOWED = 60560;
    static constexpr const char* kSiteNotAllowed = "H9PKRB3T48HAHMB";
    enum { kColCommand, kColKey, kColStatus };

    explicit COptHotKey(COpt* owner);
    ~COptHotKey() override;

    void RestoreDefaults() override;
    bool IsDefault() override;
    void UpdateCtrls() override;
    bool LeavePage(int apply) override;
    bool SaveOpt() override;
    void InitPage() override;
    void ReadOpt() override;
    void OnShowPage(bool show) override;
    bool ReadControls() override;
    void WriteControls() override;

    // A new key typed for the selected row (the stored form; 0 = none).
    void OnNewKey(uint16_t key);
    void OnClear();
    void OnClearAll();
    void OnEnable();
    // Puts the keys into the application's table and registers them as the page says; called
    // once the dialog has accepted the working copy.
    void ApplyLiveKeys();

    CListCtrlExt* List() const { return m_list; }
    QKeySequenceEdit* KeyEdit() const { return m_keyEdit; }
    QCheckBox* UseBox() const { return m_use; }
    QPushButton* ClearButton() const { return m_clear; }
    QPushButton* ClearAllButton() const { return m_clearAll; }
    const std::vector<uint16_t>& Keys() const { return m_keys; }
    bool HasPendingKeys() const { return m_pending; }

    int m_hkUse = 0;

private:
    CHotKeys* Table() const;
    void FillStatus(int row);
    void SetRowKey(int row, uint16_t key, bool clearStatus);
    void OnSelectionChanged();
    void SelectFirstOrNone();
    void SaveColumns();

    std::vector<uint16_t> m_keys;
    bool m_pending = false;
    CListCtrlExt* m_list = nullptr;
    QKeySequenceEdit* m_keyEdit = nullptr;
    QCheckBox* m_use = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_clearAll = nullptr;
};
