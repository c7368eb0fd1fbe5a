// One video output of the open recording as the player view holds it (the video subsystem
// makes them): the work file's side of it, with the renderer rebuild the view asks for when
// the output's pipeline reports a failure.
#pragma once
#include "WorkServices.h"

using IViewVideoOut = IWorkVideoOut;
