/*
 * Runs the bookmark history dialog modally and gives it a failure callback that records the site
 * in g_MessErr before showing the error box.
 */
#include "AppBookHistDlg.h"

#include "BHistDlg.h"
#include "MainApp.h"
#include "MessError.h"

namespace {
constexpr uint32_t kMalformed = 0x80004005;
}

void CAppBookHistDlg::RunBookHistory(QWidget* parent, CWorkFile& wf)
{
    CMainApp& app = m_app;
    CBHistDlg dlg(
        wf,
        [&app](const char* site) {
            g_MessErr.SetError(site, kMalformed, std::string("The bookmark history of this file cannot be read."));
            app.MessErrBox();
        },
        parent);
    dlg.DoModal();
}
