/*
 * Runs the options dialog and collects its result and change flags before it is destroyed.
 */
#include "OptDlgRun.h"

#include "FootMap.h"
#include "Opt.h"
#include "OptHost.h"

OptDlgResult ShowOptionsDialog(QWidget* owner, IOptHost& host, bool readOnly)
{
    OptDlgResult r;
    {
        COpt dlg(owner, host, readOnly);
        r.result = dlg.DoModal() == kIdOk ? kIdOk : kIdCancel;
        r.docketChanged = dlg.m_bDocketChanged;
        r.hotKeysChanged = dlg.m_bHotKeysChanged;
    }
    // Runs after the dialog and its pages are gone; 1 is the listener under which BuildFCtrlPage()
    // connects.
    if (IFootMap* map = host.FootMap())
        map->DisconnectFCtrl(0, 1);
    return r;
}
