// A server-editing session that agrees to everything and sends nothing: the fakes of the view's
// tests override only what their test watches.
#pragma once
#include "WebEditMgr.h"

// Holds no state, so calls may come in any order and none affects another. Success here means only
// the return value: apart from the footer call, no output string is written, and no CMessError is
// ever filled in. The two lookups, GetFileUrl and GetAttach, answer false.
class NullEdWbMgr : public IEdWbMgr {
public:
    bool Begin(CMessError&) override { return true; }
    bool Finish(CMessError&) override { return true; }
    void Abort() override { }
    bool IsEventSignalled() override { return true; }
    bool GetFileUrl(std::string*, CMessError&) override { return false; }
    bool IsLimited() const override { return false; }
    bool GetAttach(uint32_t, std::string*) const override { return false; }
    // The comma expression empties the string, then yields true; out must not be null.
    bool GetFooterText(CWorkFile&, std::string* out, CMessError&) override { return out->clear(), true; }
    // Returns true with the string untouched, so a caller sees whatever it held before.
    bool GetFixNotaEditText(CWorkFile&, const structHvkFixNota&, int, std::string*, CMessError&) override
    {
        return true;
    }
    bool GetDockEditText(CWorkFile&, const CHvkDockVal&, int, std::string*, CMessError&) override { return true; }
    bool SendEditOp(const std::string&, bool, int, CMessError&) override { return true; }
    bool SendAttach(uint32_t, uint64_t, const std::string&, const std::string&, CMessError&) override { return true; }
    void ShowWait() override { }
    void HideWait() override { }
    bool IsCancelled() override { return false; }
};
