// The prompt that asks for a blank disc while a burn waits: the message beside an icon, OK
// and Cancel.
#pragma once
#include "DiscPromptDlg.h"

class CInsDiskDlg : public CDiscPromptDlg {
    Q_OBJECT
public:
    CInsDiskDlg(QWidget* parent, const std::string& message);
};
