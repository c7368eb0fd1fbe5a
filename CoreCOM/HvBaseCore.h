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
    // A box the program would have shown while a client's call runs is not shown: the first
    // error box, error message or question of the call is kept here and ends the call with
    // its text (a question as refused, E_ABORT; an error as E_FAIL).
    void CatchError(CMessError& err);
    void CatchMessage(const std::string& text, bool question);
    CMessError m_Err;

protected:
    // Records the failure with its site (and extended text) and returns it.
    HRESULT Fail(HRESULT hr, const char* site, const std::string& ext = {});
    // Runs a member: a program exception escaping it gives E_FAIL with its text and trace.
    HRESULT Guarded(const std::function<HRESULT()>& body);
    void Log(const std::string& line) const;

    // The box caught during the call as its failure (E_FAIL for an error box with that error,
    // E_ABORT for a question with its text, the site added); S_OK when none came up.
    HRESULT TakeCaught(const char* site);

    // Set while the object calls into the view (open, close, move, start or stop playback).
    struct CallActive {
        explicit CallActive(CHvBaseCore& c) : core(c)
        {
            core.m_bCallActive = 1;
            core.m_caught.Clear();
            core.m_bCaughtQuestion = false;
        }
        ~CallActive() { core.m_bCallActive = 0; }
        CHvBaseCore& core;
    };
    std::atomic<int> m_bCallActive {0};

private:
    CMessError m_caught {1};
    bool m_bCaughtQuestion = false;
};
