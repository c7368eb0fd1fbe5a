// The export engine's log sink, handed to the media writers and converters it creates: each
// text becomes one deferred line of the application's debug log, time-stamped unless the
// flags are exactly RMD_NO_TIME.
#pragma once
#include "ReleaseModeDebug.h"

class CExpRmd : public CReleaseModeDebug {
public:
    void Output(int32_t flags, const char* text) override;
};
