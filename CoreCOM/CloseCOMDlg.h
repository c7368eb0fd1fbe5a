// Asked when the user closes the player while automation clients hold its object: wait for
// them (Cancel) or close at once and leave them with a server that is gone.
#pragma once
#include "DlgExt.h"

class CCloseCOMDlg : public CDlgExt {
    Q_OBJECT
public:
    explicit CCloseCOMDlg(QWidget* parent = nullptr);
};
