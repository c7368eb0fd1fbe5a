// The foot-control page shown when the configured device reports an error: what went wrong,
// the details, and the choice to give up the device or foot control altogether, after which
// the entry is built again.
#pragma once
#include "MessError.h"
#include "OptExt.h"

class QLabel;
class QLineEdit;

class COptFCtrlErr : public COptExt {
    Q_OBJECT
public:
    static constexpr int kTemplate = 156;
    static constexpr unsigned kHelpTopic = 197138;
    static constexpr const char* kSiteTrouble = "F24V3IG5CJNKLPF";
    explicit COptFCtrlErr(COpt* owner);

    void InitPage() override;

    void OnDetails();
    // Gives up the device (and with noFootControl foot control as a whole) in the working copy.
    void GiveUp(bool noFootControl);

    QLabel* StatusLabel() const { return m_status; }
    QLineEdit* DeviceEdit() const { return m_device; }
    CMessError& Error() { return m_err; }

private:
    CMessError m_err;
    QLabel* m_status = nullptr;
    QLineEdit* m_device = nullptr;
};
