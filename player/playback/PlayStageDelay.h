// A playback stage as the work file's delay estimate sees it: the stage's own latency.
#pragma once
#include "WorkProcStage.h"

#include <functional>
#include <utility>

class CPlayStageDelay : public IWorkProcStage {
public:
    explicit CPlayStageDelay(std::function<double()> delay) : m_delay(std::move(delay)) { }
    double GetProcDelay() const override { return m_delay ? m_delay() : 0.0; }

private:
    std::function<double()> m_delay;
};
