// The steps of a nested pass (a segment's conversion and mix, a test encode) leave the view's
// counters and the percent of the pass around them alone while the object lives.
#pragma once
#include "ExpDataProc.h"

#include <functional>

struct CExpDataProc::QuietSteps {
    CExpDataProc& p;
    int* index;
    QObject* wnd;
    std::function<void(int)> report;
    explicit QuietSteps(CExpDataProc& proc)
        : p(proc), index(proc.m_pStepIndex), wnd(proc.m_pProgressWnd), report(std::move(proc.m_report))
    {
        p.m_pStepIndex = nullptr, p.m_pProgressWnd = nullptr, p.m_report = nullptr;
    }
    ~QuietSteps() { p.m_pStepIndex = index, p.m_pProgressWnd = wnd, p.m_report = std::move(report); }
    QuietSteps(const QuietSteps&) = delete;
    QuietSteps& operator=(const QuietSteps&) = delete;
};
