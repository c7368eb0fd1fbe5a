/*
 * Connects play slots to CVideoPlayProc through a factory.
 */
#include "VideoPlayInstall.h"

#include "VideoPlayProc.h"
#include "WorkServices.h"

std::unique_ptr<IVPlayVideo> MakeVideoPlayProc(CVPlayProc& slot)
{
    // An output without the IVPlayOwner interface gets no video side.
    auto* owner = dynamic_cast<IVPlayOwner*>(slot.pOut);
    if (!owner)
        return nullptr;
    return std::make_unique<CVideoPlayProc>(slot, *owner, CSteadyVPlayClock::Instance());
}

void InstallVideoPlay()
{
    SetVPlayVideoFactory(&MakeVideoPlayProc);
}
