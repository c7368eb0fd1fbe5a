#include "AppPaneFactory.h"

#include "AppInfo.h"
#include "DockPane.h"
#include "NoteFrame.h"
#include "NoteView.h"

#include <QPlainTextEdit>

namespace {

// The notes window as the main frame's pane.
class CAppNotePane : public CNoteFrame, public IDockPane {
public:
    using CNoteFrame::CNoteFrame;
    void OnInitialUpdate() override
    {
        View()->Refresh();
        View()->Edit()->setFocus();
    }
    void ReloadNotes() override { View()->Refresh(); }
};

} // namespace

CDockFrame* CAppPaneFactory::CreatePane(PaneKind kind, QWidget* mainWnd)
{
    if (kind != PaneKind::Note)
        return nullptr;
    return new CAppNotePane(m_host, mainWnd, QString::fromStdString(m_info.GetProductName()));
}
