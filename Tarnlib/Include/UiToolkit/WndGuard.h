// The guard around the event handling of our window classes. Nothing may unwind through Qt's
// event dispatch, so the innermost guard catches whatever escapes a handler, turns it into a
// C_Exception whose trace names every guarded window the event passed (innermost first, one
// "catch point" line each) and hands it to the application's handler by a queued call. The
// handler shows the error box once the dispatch has unwound.
#pragma once
#include "C_Exception.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

class QEvent;

// The message number and the two parameters an event is reported with.
struct GuardEventParams {
    uint32_t msg = 0;
    uint64_t wp = 0;
    uint64_t lp = 0;
};
// Event type as the number; key events: key and modifiers; mouse events: buttons and the
// position (y in the high, x in the low 16 bits); others 0, 0.
GuardEventParams GuardParamsOf(const QEvent* e);

// "%s m=0x%X, wp=0x%X, lp=0x%X" with the low 32 bits of both parameters.
std::string FormatCatchPoint(const char* site, uint32_t msg, uint64_t wp, uint64_t lp);

// Takes ownership of the exception. The default records it in g_MessErr and shows the box.
using WndProcExceptionHandler = std::function<void(C_Exception* e, uint32_t msg)>;
// Install point of the application's handler; null restores the default.
void SetWndProcExceptionHandler(WndProcExceptionHandler handler);
// The default handler: code, message and trace go to g_MessErr with the site
// "TXTWYGA9PTCPDMH", then the error box is shown; the exception is deleted.
void ProcessWndProcException(C_Exception* e, uint32_t msg);

class CWndGuard {
public:
    CWndGuard(const char* site, const GuardEventParams& params);
    ~CWndGuard();
    CWndGuard(const CWndGuard&) = delete;
    CWndGuard& operator=(const CWndGuard&) = delete;

    // Runs the handling of one event inside a guard; returns its result, or true (handled)
    // when something escaped it.
    template<class F> static bool Run(const char* site, const QEvent* e, F&& body)
    {
        CWndGuard guard(site, GuardParamsOf(e));
        try {
            return body();
        } catch (...) {
            guard.Catch(std::current_exception());
            return true;
        }
    }

    // The same for a handling reported with its own message and parameters (no event).
    template<class F> static void Run(const char* site, const GuardEventParams& params, F&& body)
    {
        CWndGuard guard(site, params);
        try {
            body();
        } catch (...) {
            guard.Catch(std::current_exception());
        }
    }

    // How many guards are active on this thread.
    static int Depth();

private:
    // Converts the exception, adds the catch points of every active guard and posts it.
    void Catch(std::exception_ptr e);
    static C_Exception* Convert(std::exception_ptr e, const std::string& innermostPoint);

    int m_index;
};
