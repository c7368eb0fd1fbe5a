/*
 * Runs one job at a time on a worker thread and reports its result through a message posted to
 * this object's event handler. The thread stays joinable until that handler joins it, so IsBusy
 * holds until the end was delivered, not just until the work returned.
 */
#include "ExportRun.h"

#include "MessError.h"
#include "WorkMsg.h"

namespace {
constexpr uint32_t kExportDone = 0x7F02;
}

CExportRun::~CExportRun()
{
    if (!m_worker.joinable())
        return;
    // The flag must be set before the join, or the destructor would wait for the whole export.
    m_longOp.bCancel = true;
    m_worker.join();
}

bool CExportRun::Start(std::function<int()> work, std::function<void(int)> done)
{
    if (m_worker.joinable())
        return false;
    m_done = std::move(done);
    m_worker = std::jthread([this, work = std::move(work)] {
        int result = -1;
        try {
            result = work();
        } catch (...) {
            g_MessErr.SetFromException("EXPORTTHREAD001");
        }
        PostWorkMsg(this, kExportDone, result);
    });
    return true;
}

bool CExportRun::event(QEvent* e)
{
    AcceptCrossThread();
    if (e->type() != WorkMsgEvent::EventType() || static_cast<WorkMsgEvent*>(e)->nMsg != kExportDone)
        return QObject::event(e);
    m_worker.join();
    const int result = int(static_cast<WorkMsgEvent*>(e)->wParam);
    // The thread is joined and m_done emptied before the call, so done may itself start the next
    // export.
    if (auto done = std::exchange(m_done, nullptr))
        done(result);
    return true;
}
