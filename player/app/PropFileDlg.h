// "Properties" of the open recording: file facts, length, owner, signature, channels and
// format, and its video streams; "Advanced..." shows the whole description.
#pragma once
#include "PropDlg.h"

#include <string>

class CWorkFile;

class CPropFileDlg : public CPropDlg {
    Q_OBJECT
public:
    // hidePath: a recording from the internet whose location is not shown.
    CPropFileDlg(CWorkFile& wf, bool hidePath, QWidget* parent = nullptr);

    const std::string& AdvancedText() const { return m_advText; }
    void ShowAdvanced();

private:
    void FillFile();
    void FillVideo();

    CWorkFile& m_wf;
    bool m_hidePath;
    std::string m_advText;
};
