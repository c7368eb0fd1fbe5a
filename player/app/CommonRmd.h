// The application's log sink: library code that writes through a CReleaseModeDebug lands in the
// application's debug log (time-stamped unless the text asks for none).
#pragma once
#include "ReleaseModeDebug.h"

class CDebugProt;

class CCommonRmd : public CReleaseModeDebug {
public:
    explicit CCommonRmd(CDebugProt* const* log) : m_log(log) { }
    void Output(int32_t flags, const char* text) override;

private:
    CDebugProt* const* m_log; // the application's member: the log may come and go
};
