// "Include Data": the channels and video streams of an export, and which notes and attached
// files go with it. It edits its own copy of the caller's record and writes it back on OK
// only, so Cancel leaves the caller's choice as it was.
#pragma once
#include "DlgExt.h"
#include "ExpDataModel.h"

class CCheckListBoxHighDPI;
class QCheckBox;

class CExpDataDlg : public CDlgExt {
    Q_OBJECT
public:
    CExpDataDlg(structExpDataPrm* prm, std::vector<ExpChnl> chnls, uint32_t allChnlMask, QWidget* parent);

    CCheckListBoxHighDPI* Channels() const { return m_chnls; }
    CCheckListBoxHighDPI* Streams() const { return m_strms; }
    QCheckBox* NotesBox(int i) const { return m_boxes[size_t(i)]; }

    void accept() override;

private:
    structExpDataPrm* m_prm;
    CExpDataModel m_model;
    CCheckListBoxHighDPI* m_chnls = nullptr;
    CCheckListBoxHighDPI* m_strms = nullptr;
    std::array<QCheckBox*, 4> m_boxes {}; // file notes, bookmark notes, private notes, attachments
};
