/*
 * Shows the model's channel and stream lists as two check lists, with four check boxes below them.
 * A changed mark goes to the model, which turns the marks into a mask, and the marks are then set
 * again from that mask. The four boxes are read only when OK is pressed, after the model has
 * accepted the masks.
 */
#include "ExpDataDlg.h"

#include "CheckListBoxHighDPI.h"
#include "ExpUiBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

// The dialog keeps the raw pointer prm until accept writes through it, so the record must outlive
// the dialog.
CExpDataDlg::CExpDataDlg(structExpDataPrm* prm, std::vector<ExpChnl> chnls, uint32_t allChnlMask, QWidget* parent)
    : CDlgExt(parent), m_prm(prm), m_model(*prm, std::move(chnls), allChnlMask)
{
    setWindowTitle("Include Data");
    auto* top = new QVBoxLayout(this);
    auto* chnlLabel = new QLabel("Audio channels:");
    m_chnls = new CCheckListBoxHighDPI;
    // Rows are added in item order because marks and items are matched by position, with "All" in
    // row 0.
    for (const auto& it : m_model.ChnlItems())
        m_chnls->AddString(QString::fromStdString(it.text));
    auto* strmLabel = new QLabel("Video streams:");
    m_strms = new CCheckListBoxHighDPI;
    for (const auto& it : m_model.StrmItems())
        m_strms->AddString(QString::fromStdString(it.text));
    if (prm->chnlChoosable)
        m_chnls->SetChecks(m_model.ChnlChecks());
    if (prm->videoIncl)
        m_strms->SetChecks(m_model.StrmChecks());
    // Setting the marks again keeps "All" in step with the rows: with bits 1, 2 and 4 and "All"
    // on, clearing the second channel gives mask 5, which also clears "All".
    connect(m_chnls, &QListWidget::itemChanged, this, [this] {
        m_model.OnCheckChannel(m_chnls->Checks());
        m_chnls->SetChecks(m_model.ChnlChecks());
    });
    connect(m_strms, &QListWidget::itemChanged, this, [this] {
        m_model.OnCheckStream(m_strms->Checks());
        m_strms->SetChecks(m_model.StrmChecks());
    });
    for (QWidget* w : std::initializer_list<QWidget*> {chnlLabel, m_chnls})
        w->setEnabled(prm->chnlChoosable != 0);
    for (QWidget* w : std::initializer_list<QWidget*> {strmLabel, m_strms})
        w->setEnabled(prm->videoIncl != 0);
    top->addWidget(chnlLabel);
    top->addWidget(m_chnls);
    top->addWidget(strmLabel);
    top->addWidget(m_strms);

    auto* group = new QGroupBox;
    auto* gl = new QVBoxLayout(group);
    const char* texts[]
        = {"File notes", "Notes in manual bookmarks", "Private notes in manual bookmarks", "Attached files"};
    const int32_t flags[] = {prm->fileNotes, prm->bookNotes, prm->privNotes, prm->attach};
    for (size_t i = 0; i < 4; ++i) {
        // Boxes 0 to 2 depend on notesAllowed, box 3 on attachAllowed. A box that is not allowed
        // shows unticked even if its flag is set.
        const bool allowed = i < 3 ? prm->notesAllowed != 0 : prm->attachAllowed != 0;
        m_boxes[i] = new QCheckBox(texts[i]);
        m_boxes[i]->setChecked(allowed && flags[i]);
        m_boxes[i]->setEnabled(allowed);
        gl->addWidget(m_boxes[i]);
    }
    top->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CExpDataDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CExpDataDlg::reject);
    top->addWidget(buttons);
}

void CExpDataDlg::accept()
{
    std::string warning;
    // A refusal returns before anything reaches the caller's record, and the dialog stays open
    // with the marks as they are.
    if (!m_model.Check(&warning)) {
        ExpBox(this, ExpBoxKind::Warning, warning);
        return;
    }
    m_model.TakeFlags(
        m_boxes[0]->isChecked(), m_boxes[1]->isChecked(), m_boxes[2]->isChecked(), m_boxes[3]->isChecked());
    *m_prm = m_model.Prm();
    CDlgExt::accept();
}
