// The base of the automation objects: the object's own error object, which every failing call
// fills and the error members read, and the flag that tells the view a client's call is
// running (the view then asks the user nothing).
#pragma once
#include "HResult.h"
#include "MessError.h"

#include <atomic>
#include <functional>
#include <string>

class CHvBaseCore {
public:
    CHvBaseCore() = default;
    virtual ~CHvBaseCore() = default;

    int IsCallActive() const { return m_bCallActive.load(); }
    CMessError m_Err;

protected:
    // Records the failure with its site (and extended text) and returns it.
    HRESULT Fail(HRESULT hr, const char* site, const std::string& ext = {});
    // Runs a member: a program exception escaping it gives E_FAIL with its text and trace.
    HRESULT Guarded(const std::function<HRESULT()>& body);
    void Log(const std::string& line) const;

    // Set while the object calls into the view to open, move or start playback.
    struct CallActive {
        explicit CallActive(CHvBaseCore& c) : core(c) { core.m_bCallActive = 1; }
        ~CallActive() { core.m_bCallActive = 0; }
        CHvBaseCore& core;
    };
    std::atomic<int> m_bCallActive {0};
};
