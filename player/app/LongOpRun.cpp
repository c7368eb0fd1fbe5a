/*
 * Runs one job at a time on a worker thread and posts its result, with the run's number, back to
 * this object. A joinable worker means busy, from Start until Stop or event joins it.
 */
#include "LongOpRun.h"

#include "MessError.h"
#include "WorkMsg.h"

namespace {
constexpr uint32_t kLongOpDone = 0x7F02;
}

CLongOpRun::~CLongOpRun()
{
    Stop();
}

void CLongOpRun::Stop()
{
    if (!m_worker.joinable())
        return;
    m_longOp.bCancel = true;
    m_worker.join();
    m_done = nullptr;
}

bool CLongOpRun::Start(const char* site, std::function<int()> work, std::function<void(int)> done)
{
    if (m_worker.joinable())
        return false;
    m_done = std::move(done);
    const intptr_t run = ++m_run;
    m_worker = std::jthread([this, site, run, work = std::move(work)] {
        int result = -1;
        try {
            result = work();
        } catch (...) {
            g_MessErr.SetFromException(site);
        }
        PostWorkMsg(this, kLongOpDone, result, run);
    });
    return true;
}

bool CLongOpRun::event(QEvent* e)
{
    AcceptCrossThread();
    if (e->type() != WorkMsgEvent::EventType() || static_cast<WorkMsgEvent*>(e)->nMsg != kLongOpDone)
        return QObject::event(e);
    const auto* m = static_cast<WorkMsgEvent*>(e);
    // The number rejects run 1's message while run 2 works; after a bare Stop the numbers still
    // match, and the joinable test drops it.
    if (m->lParam != m_run || !m_worker.joinable())
        return true; // the end of a run stopped meanwhile: nobody waits for it
    m_worker.join();
    const int result = int(m->wParam);
    // Emptied before the call, so done may itself call Start.
    if (auto done = std::exchange(m_done, nullptr))
        done(result);
    return true;
}
