#include "FCWizSheet.h"

#include "FCWizActPage.h"
#include "FCWizDevPage.h"
#include "FCWizFinPage.h"
#include "FCWizStrings.h"
#include "FCWizTitlePage.h"
#include "FootCtrlMap.h"
#include "STLHelper.h"

CFCWizSheet::CFCWizSheet(QWidget* parent, FCWizContext ctx)
    : QWizard(parent), m_ctx(std::move(ctx)), m_mapAdapter(*m_ctx.map)
{
    // The pages take their texts while they are built, before the controller exists.
    RegisterFCWizStrings();
    setWindowTitle(QString::fromStdString(LoadStr(58660)));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    m_act = new CFCWizActPage(*this);
    m_mapAdapter.SetPage(m_act);
    m_ctrl = std::make_unique<CFCWizController>(m_mapAdapter, *m_act, m_ctx.values, m_ctx.found, m_ctx.virtualFC);
    addPage(new CFCWizTitlePage(this));
    addPage(new CFCWizDevPage(*m_ctrl, this));
    addPage(m_act);
    addPage(new CFCWizFinPage(*m_ctrl, this));
    m_result = m_ctx.values;
}

CFCWizSheet::~CFCWizSheet()
{
    // The action page takes the pedal forwarding back through the context when it ends: end it
    // while the context is still there, not among QWidget's children after the sheet's members.
    delete m_act;
}

int CFCWizSheet::Run()
{
    return exec() == QDialog::Accepted ? kFinish : kCancel;
}

void CFCWizSheet::accept()
{
    m_result = m_ctrl->Finish();
    QWizard::accept();
}

void CFCWizSheet::reject()
{
    if (currentPage() == m_act)
        m_ctrl->ActLeave();
    QWizard::reject();
}
