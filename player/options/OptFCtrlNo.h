// The foot-control page shown when no foot control is present: an explanation and links to
// the help topic on using a foot control.
#pragma once
#include "OptExt.h"

class COptFCtrlNo : public COptExt {
    Q_OBJECT
public:
    static constexpr int kTemplate = 155;
    static constexpr unsigned kHelpTopic = 197138;
    explicit COptFCtrlNo(COpt* owner);

    void InitPage() override;
    void OnShowPage(bool show) override;
};
