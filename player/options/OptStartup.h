// The "StartUp" page: what the program does when it starts (minimize, load the last-used or a
// given file, start playing).
#pragma once
#include "OptExt.h"

#include <string>

class QCheckBox;
class QLineEdit;
class QToolButton;

class COptStartup : public COptExt {
    Q_OBJECT
public:
    static constexpr int kTemplate = 134;
    static constexpr unsigned IDS_FILE_MISSING = 60551;
    explicit COptStartup(COpt* owner);

    void RestoreDefaults() override;
    bool IsDefault() override;
    void UpdateCtrls() override;
    bool LeavePage(int apply) override;
    bool SaveOpt() override;
    void InitPage() override;
    void ReadOpt() override;
    bool ReadControls() override;
    void WriteControls() override;

    // A click on "Last-used file" (last) or "This file:": the two exclude each other.
    void OnLoadChoice(bool last);
    void Browse();

    QCheckBox* LoadLastBox() const { return m_loadLast; }
    QCheckBox* LoadThisBox() const { return m_loadThis; }
    QLineEdit* FileEdit() const { return m_file; }

    int m_suMin = 0, m_suPlay = 0, m_suLoadLast = 0, m_suLoadThis = 0;
    std::string m_loadFile;

private:
    std::string m_accepted;
    QCheckBox* m_min = nullptr;
    QCheckBox* m_loadLast = nullptr;
    QCheckBox* m_loadThis = nullptr;
    QCheckBox* m_play = nullptr;
    QLineEdit* m_file = nullptr;
    QToolButton* m_browse = nullptr;
};
