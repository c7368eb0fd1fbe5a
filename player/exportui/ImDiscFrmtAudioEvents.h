// The progress of an audio-CD write as the open recording hears it: each poll of the drive
// becomes a BurnProgressInfo for IBurnAEventHelper::OnBurnProgress, whose false answer asks
// the writer to cancel.
#pragma once
#include "DiscDrives.h"
#include "WorkServices.h"

class CImDiscFrmtAudioEvents {
public:
    explicit CImDiscFrmtAudioEvents(IBurnAEventHelper* events) : m_events(events) { }

    // The record of one poll: only the action while preparing; track and times while
    // writing or finishing; sectors and buffers while writing.
    static BurnProgressInfo ToProgress(const hvk::platform::DiscWriteStatus& status, int elapsedSec);
    // Hands the poll on; false when the write must be cancelled.
    bool Update(const hvk::platform::DiscWriteStatus& status, int elapsedSec);
    // A failure of the write's machinery, for the debug log.
    void Log(uint32_t result, const char* function);

private:
    IBurnAEventHelper* m_events;
};
