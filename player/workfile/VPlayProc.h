// The video play block of one stream while a recording plays with video: it links the
// stream's output, its parameters and (from version 20.00) the part-time channels, so that
// the video side knows where and when the stream shows. The video code drives it.
#pragma once
#include <atomic>

class CWorkPtc;
struct IWorkVideoOut;
struct WorkVideoPrm;

class CVPlayProc {
public:
    int nIndex = -1;
    const WorkVideoPrm* pPrm = nullptr; // the work file's stream entry (its state word)
    IWorkVideoOut* pOut = nullptr;      // the view's output, not owned
    const CWorkPtc* pPtc = nullptr;     // null below version 20.00
    std::atomic<bool> bStop {false};
};
