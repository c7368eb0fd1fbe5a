// A processing stage of playback (speech enhancement, filter, speed) as the work file's play
// delay estimate sees it. Playback owns the stages.
#pragma once

struct IWorkProcStage {
    virtual ~IWorkProcStage() = default;
    // Seconds of audio the stage holds back.
    virtual double GetProcDelay() const = 0;
};
