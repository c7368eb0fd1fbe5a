/*
 * Converts the drive's write status into the progress record of the recording's event helper and
 * passes back its answer on whether to go on.
 */
#include "ImDiscFrmtAudioEvents.h"

using hvk::platform::DiscWriteStatus;

BurnProgressInfo CImDiscFrmtAudioEvents::ToProgress(const DiscWriteStatus& s, int elapsedSec)
{
    BurnProgressInfo p;
    p.currentAction = s.action;
    // Other actions carry the action alone; the remaining fields keep their defaults.
    if (s.action != 2 && s.action != 3)
        return p;
    p.currentTrack = s.track;
    p.elapsedTime = elapsedSec;
    // Scales the elapsed time by the sectors left: 10 seconds for 1000 of 4000 sectors gives 30.
    // The test also prevents a division by zero.
    if (s.sector > 0 && s.sectors > s.sector)
        p.remainingTime = int32_t(int64_t(elapsedSec) * (s.sectors - s.sector) / s.sector);
    if (s.action != 2)
        return p;
    p.startLba = s.startSector;
    p.sectorCount = s.sectors;
    p.lastReadLba = s.startSector + s.sector;
    p.lastWrittenLba = s.startSector + s.sector;
    p.totalSystemBuffer = int32_t(s.bufferTotal);
    p.freeSystemBuffer = int32_t(s.bufferFree);
    p.usedSystemBuffer = int32_t(s.bufferTotal - std::min(s.bufferFree, s.bufferTotal));
    return p;
}

bool CImDiscFrmtAudioEvents::Update(const DiscWriteStatus& status, int elapsedSec)
{
    // Without a helper the answer is true, so the write runs to its end.
    return !m_events || m_events->OnBurnProgress(ToProgress(status, elapsedSec));
}

void CImDiscFrmtAudioEvents::Log(uint32_t result, const char* function)
{
    if (m_events)
        m_events->OnImapiLog(result, function);
}
