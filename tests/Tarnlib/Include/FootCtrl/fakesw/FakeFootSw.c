/* A vendor foot-switch library for the tests: one USB switch, a serial switch on every port,
 * and a hook through which a test presses the switch last opened. Built once complete and
 * once without CloseRSFootSW. */
#include "FootSwApi.h"

#include <stddef.h>

static const FootSwWnd* g_wnd = NULL;
static int32_t g_openUsb = -1;
static int32_t g_checks = 0;

int32_t CheckFootSwitch(int32_t* out)
{
    if (out)
        *out = ++g_checks;
    return FOOTSW_OK;
}

int32_t OpenRSFootSW(const FootSwWnd* wnd)
{
    g_wnd = wnd;
    return FOOTSW_OK;
}

#ifndef HVK_FAKESW_NO_RS_CLOSE
int32_t CloseRSFootSW(void)
{
    g_wnd = NULL;
    return FOOTSW_OK;
}
#endif

int32_t GetFootSWInfo(int32_t* count)
{
    *count = 1;
    return FOOTSW_OK;
}

int32_t OpenUSBFootSW(const FootSwWnd* wnd, int32_t index)
{
    if (index != 0)
        return 5;
    g_wnd = wnd;
    g_openUsb = index;
    return FOOTSW_OK;
}

int32_t CloseUSBFootSW(int32_t index)
{
    if (index != g_openUsb)
        return 5;
    g_openUsb = -1;
    g_wnd = NULL;
    return FOOTSW_OK;
}

/* The test's hand on the switch: posts the code to the window of the open switch. */
int FakeSwPress(uint32_t code)
{
    if (!g_wnd || g_wnd == (const FootSwWnd*)(uintptr_t)1 || g_wnd->size != sizeof(FootSwWnd))
        return 0;
    g_wnd->post(g_wnd->ctx, FOOTSW_MSG_SWITCH, code, 0);
    return 1;
}
