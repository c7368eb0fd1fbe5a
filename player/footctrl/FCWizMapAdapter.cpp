/*
 * Passes the controller's requests on to the foot-control map and fills in the listener: the
 * placeholder for the connection, the event page for capturing.
 */
#include "FCWizMapAdapter.h"

#include "FootCtrlMap.h"

int CFCWizMapAdapter::Connect(int code, const std::string& name, int pedals)
{
    return m_map.ConnectFCtrl(code, name, FCtrlPlaceholder(), pedals);
}
bool CFCWizMapAdapter::GetStatus(int id, int* status, CMessError** err)
{
    return m_map.GetFCtrlStatus(id, status, err);
}
bool CFCWizMapAdapter::GetInfo(int id, int* code, std::string* name, int* pedals)
{
    return m_map.GetFCtrlInfo(id, code, name, nullptr, pedals);
}
bool CFCWizMapAdapter::AttachPage(int id, int pedals)
{
    // Fails until SetPage has given a page.
    return m_page && m_map.AttachFCtrl(id, m_page, pedals);
}
void CFCWizMapAdapter::DetachPage(int id)
{
    if (m_page)
        m_map.DisconnectFCtrl(id, m_page);
}
void CFCWizMapAdapter::DisconnectAll(int id)
{
    // The null listener stands for all listeners of the control.
    m_map.DisconnectFCtrl(id, nullptr);
}
bool CFCWizMapAdapter::Enable(int id, bool on, bool learn)
{
    return m_map.EnableFCtrl(id, on, learn);
}
int CFCWizMapAdapter::CheckMap(int id)
{
    return m_map.CheckFCtrlMap(id);
}
bool CFCWizMapAdapter::GetMap(int id, int* table)
{
    // The caller's table needs room for five entries.
    return m_map.GetFCtrlMap(id, table, 5);
}
