/*
 * Counts the clients' locks; the unlock that reaches 0 closes the window or quits, unless the user
 * has control.
 */
#include "CoreModule.h"

#include "PlayerCoreHost.h"

int CCoreModule::Lock()
{
    return ++m_count;
}

int CCoreModule::Unlock()
{
    int now = m_count.load();
    // The exchange loop stops at 0, so an Unlock after Abandon changes nothing and posts nothing.
    while (now > 0 && !m_count.compare_exchange_weak(now, now - 1)) { }
    if (now <= 0)
        return 0;
    if (now - 1 == 0 && !m_host.HasUserControl()) {
        if (m_host.HasMainWindow())
            m_host.PostCloseMainWindow();
        else
            m_host.PostQuit();
    }
    return now - 1;
}
