/* The entry points a vendor foot-switch library offers the player, and the window it posts
 * its switch messages to. A library is loaded only from the player's own library folder.
 * Every entry point returns 2 on success. While the player probes for switches it passes the
 * window value 1: no messages are wanted then. */
#ifndef HVK_FOOTSWAPI_H
#define HVK_FOOTSWAPI_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The message a library posts for every press and release, with the switch code in wParam. */
#define FOOTSW_MSG_SWITCH 1525
#define FOOTSW_OK 2

/* The window of an open switch: post may be called from any thread. */
typedef struct FootSwWnd {
    uint32_t size; /* sizeof(FootSwWnd) */
    void* ctx;
    void (*post)(void* ctx, uint32_t msg, uintptr_t wParam, intptr_t lParam);
} FootSwWnd;

/* Serial switches (libdssfsapi.so): the port is the one set in the vendor's settings. */
typedef int32_t (*FootSwCheckFootSwitch)(int32_t* out);
typedef int32_t (*FootSwOpenRSFootSW)(const FootSwWnd* wnd);
typedef int32_t (*FootSwCloseRSFootSW)(void);
/* USB switches (libdssusbf.so). */
typedef int32_t (*FootSwGetFootSWInfo)(int32_t* count);
typedef int32_t (*FootSwOpenUSBFootSW)(const FootSwWnd* wnd, int32_t index);
typedef int32_t (*FootSwCloseUSBFootSW)(int32_t index);

#ifdef __cplusplus
}
#endif
#endif
