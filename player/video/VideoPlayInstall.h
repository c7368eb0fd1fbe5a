// Installs in the work file the maker of the video side of a play slot: a play process over
// the slot's output, on the steady clock.
#pragma once
#include "VPlayProc.h"

#include <memory>

std::unique_ptr<IVPlayVideo> MakeVideoPlayProc(CVPlayProc& slot);
void InstallVideoPlay();
