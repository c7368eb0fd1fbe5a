// Runs one search of the engine to its end and collects what it reported: the hits (one line
// each, sorted), the folders and the end message.
#pragma once
#include "FFindProc.h"
#include "FFindTrace.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace searchtest {

// Drives CFFindProc through one search and turns its callbacks into strings a test can compare.
// RunSearch hands the engine the callbacks and end poster of a Collected, starts it, waits for the
// end message and calls Stop before reading the results. The callbacks and the waiting thread
// share the Collected under its lock. Day and LineSink stand apart from that path, as helpers for
// dates and for captured log lines.
inline hvk::platform::SYSTEMTIME Day(int y, int m, int d)
{
    hvk::platform::SYSTEMTIME t {};
    t.wYear = uint16_t(y);
    t.wMonth = uint16_t(m);
    t.wDay = uint16_t(d);
    return t;
}

// The engine holds this object's address as callback context, so it must stay in place and outlive
// the engine.
struct Collected {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    // Counts the end messages, which the flag alone could not tell apart from a single one.
    int ends = 0;
    uintptr_t wParam = 0;
    uint32_t message = 0;
    std::vector<std::string> hits;
    std::vector<std::string> details; // every field of each result
    std::vector<std::string> folders;

    static void OnResult(const CFFindRes* r, void* context)
    {
        auto* c = static_cast<Collected*>(context);
        std::lock_guard<std::mutex> l(c->lock);
        // A hit with docket fields reads "docket <path> <first value>", others "file <path>".
        c->hits.push_back(r->nDockCnt ? "docket " + r->strPath + " " + r->strDockValue[0] : "file " + r->strPath);
        std::string d = r->strPath + " at " + std::to_string(r->pos.idbm) + "/" + std::to_string(r->pos.field) + "/"
            + std::to_string(r->pos.pos1) + "-" + std::to_string(r->pos.pos2) + " times " + std::to_string(r->ftStart)
            + "-" + std::to_string(r->ftEnd) + " for " + std::to_string(r->nDuration) + " s";
        // Bounded by the array size as well as by the reported count, so a larger count cannot
        // read past the arrays.
        for (uint32_t i = 0; i < r->nDockCnt && i < uint32_t(kFFindDockFields); ++i)
            d += " [" + std::to_string(r->nDockUse[i]) + " " + r->strDockLabel[i] + "=" + r->strDockValue[i] + "]";
        c->details.push_back(d);
    }
    static void OnFolder(const char* folder, void* context)
    {
        auto* c = static_cast<Collected*>(context);
        std::lock_guard<std::mutex> l(c->lock);
        c->folders.push_back(folder);
    }
    FFindEndPoster Poster()
    {
        return [this](uint32_t msg, uintptr_t wp, intptr_t) {
            std::lock_guard<std::mutex> l(lock);
            // Set under the lock together with the message's values, so a waiter that sees the
            // flag also sees them.
            ended = true;
            ++ends;
            wParam = wp;
            message = msg;
            changed.notify_all();
        };
    }
    bool WaitEnd()
    {
        std::unique_lock<std::mutex> l(lock);
        // The predicate covers an end that came before the wait began as well as spurious wakeups.
        // False means that 60 seconds passed without an end.
        return changed.wait_for(l, std::chrono::seconds(60), [this] { return ended; });
    }
    std::vector<std::string> SortedHits()
    {
        std::lock_guard<std::mutex> l(lock);
        std::vector<std::string> h = hits;
        std::sort(h.begin(), h.end());
        return h;
    }
};

// One whole search; the hits sorted, the search log in trace, every field of the results
// (sorted) in details.
inline std::vector<std::string> RunSearch(const FFindPrm& prm, int wholeWords, const std::string& index,
    std::string* trace = nullptr, std::vector<std::string>* details = nullptr)
{
    // Declared before the engine, as are err and log, so that they still exist while the engine is
    // destroyed.
    Collected c;
    CMessError err(CMessError::Switches {false, false, true});
    CFFindTrace log;
    CFFindProc engine(&err, Collected::OnFolder, &c, Collected::OnResult, &c, 1066, c.Poster(), &log);
    engine.SetIndexPath(index);
    engine.SetRefreshIndex(false);
    // A refused start returns at once and leaves trace and details as the caller passed them.
    if (!engine.Start(prm, wholeWords))
        return {"(refused) " + err.GetText()};
    const bool ended = c.WaitEnd();
    engine.Stop();
    // Trace and details are filled before the outcome is judged, so a failed or unfinished search
    // can still be examined.
    if (trace)
        *trace = log.Text();
    if (details) {
        std::lock_guard<std::mutex> l(c.lock);
        *details = c.details;
        std::sort(details->begin(), details->end());
    }
    // Outcomes without hits come back as one line in parentheses, so a comparison with expected
    // hits fails and shows the reason. The missing end is tested first because wParam has a
    // meaning only after the end message.
    if (!ended)
        return {"(no end)"};
    if (c.wParam != 0)
        return {"(failed) " + err.GetInfoText()};
    return c.SortedHits();
}

class LineSink : public CReleaseModeDebug {
public:
    void Output(int32_t, const char* text) override { lines.push_back(text); }
    // Gives an empty string when nothing was logged, so a comparison fails instead of reading an
    // empty vector.
    std::string Last() const { return lines.empty() ? std::string() : lines.back(); }
    std::vector<std::string> lines;
};

} // namespace searchtest
