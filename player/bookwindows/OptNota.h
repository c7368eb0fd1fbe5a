// The options page "Docket Fields": use, title and default value of the first six fields of the
// docket definition kept in "DocketNota" (empty: the default definition).
#pragma once
#include "HvkDockDef.h"
#include "OptExt.h"

#include <array>

class QCheckBox;
class QLineEdit;

// The parameters (count of them, or null), notes titles and protected names (null: not
// compared) are those of the default docket definition.
bool IsDefaultDocketDef(int count, const CHvkDockFldPrm* prms, const CStrPair* notes, const CStrPair* locked);

class COptNota : public COptExt {
    Q_OBJECT
public:
    static constexpr int kTemplate = 139;
    static constexpr int kRows = 6;
    static constexpr const char* kSaveSite = "HRTM5HOZXQPTSU4";

    explicit COptNota(COpt* owner);

    void InitPage() override;
    void ReadOpt() override;
    void RestoreDefaults() override;
    bool IsDefault() override;
    void UpdateCtrls() override;
    bool LeavePage(int apply) override;
    bool SaveOpt() override;
    bool ReadControls() override;
    void WriteControls() override;

    QCheckBox* UseBox(int row) const { return m_use[size_t(row)]; }
    QLineEdit* TitleEdit(int row) const { return m_title[size_t(row)]; }
    QLineEdit* DefaultEdit(int row) const { return m_default[size_t(row)]; }
    const CHvkDockFldPrm& Param(int slot) const { return m_prm[size_t(slot)]; }

private:
    void TakeFields();
    bool Warn(unsigned strId, QWidget* focus);

    CHvkDockDef m_def {0};
    std::array<CHvkDockFldPrm, kHvkDockSlots> m_prm;
    CStrPair m_notes, m_locked;
    int m_rows = 0;
    std::array<QCheckBox*, kRows> m_use {};
    std::array<QLineEdit*, kRows> m_title {};
    std::array<QLineEdit*, kRows> m_default {};
};
