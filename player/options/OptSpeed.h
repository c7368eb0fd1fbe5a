// The "Speed" page: the steps by which the play speed is raised and lowered, and two switches.
#pragma once
#include "OptExt.h"

class QCheckBox;
class QLineEdit;

class COptSpeed : public COptExt {
    Q_OBJECT
public:
    static constexpr int kTemplate = 133;
    explicit COptSpeed(COpt* owner);

    void RestoreDefaults() override;
    bool IsDefault() override;
    bool LeavePage(int apply) override;
    bool SaveOpt() override;
    void InitPage() override;
    void ReadOpt() override;
    bool ReadControls() override;
    void WriteControls() override;

    // One click of the spin of the faster (plus) or slower step.
    void Spin(bool plus, int delta);
    QLineEdit* PlusEdit() const { return m_plusEdit; }
    QLineEdit* MinusEdit() const { return m_minusEdit; }

    double m_plus = 0, m_minus = 0;
    int m_keepSpeed = 0, m_speedTone = 0;

private:
    QCheckBox* m_tone = nullptr;
    QCheckBox* m_keep = nullptr;
    QLineEdit* m_plusEdit = nullptr;
    QLineEdit* m_minusEdit = nullptr;
};
