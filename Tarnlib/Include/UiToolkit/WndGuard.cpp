/*
 * Keeps exceptions from leaving event handlers and reports them later, outside the event dispatch.
 * Each guard pushes a frame with its site and event parameters onto a stack kept per thread and
 * removes it when it ends. When something escapes, the innermost guard converts it to a
 * C_Exception, adds the catch points of the frames below its own and queues the delivery on the
 * application object. Delivery passes ownership to the installed handler or, without one, to the
 * default that shows the error box.
 */
#include "WndGuard.h"

#include "ExceptionText.h"
#include "MessErrBox.h"
#include "MessError.h"
#include "STLHelper.h"
#include "TracePoint.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct GuardFrame {
    const char* site;
    GuardEventParams params;
};

// The guards the current event passes, outermost first.
thread_local std::vector<GuardFrame> t_frames;

std::mutex g_handlerLock;
WndProcExceptionHandler g_handler;

// Returns a copy, so the lock is released before the handler runs and a handler may install
// another one without a deadlock.
WndProcExceptionHandler CurrentHandler()
{
    std::lock_guard lock(g_handlerLock);
    return g_handler;
}

std::string PointOf(const GuardFrame& f)
{
    return FormatCatchPoint(f.site, f.params.msg, f.params.wp, f.params.lp);
}

// Frees the exception if the queued call never runs (the application ended first).
struct OwnedException {
    explicit OwnedException(C_Exception* e) : p(e) { }
    OwnedException(const OwnedException&) = delete;
    OwnedException& operator=(const OwnedException&) = delete;
    C_Exception* p;
    ~OwnedException()
    {
        if (p)
            p->Delete();
    }
};

void Deliver(C_Exception* e, uint32_t msg)
{
    if (auto handler = CurrentHandler())
        handler(e, msg);
    else
        ProcessWndProcException(e, msg);
}

} // namespace

GuardEventParams GuardParamsOf(const QEvent* e)
{
    GuardEventParams p;
    if (!e)
        return p;
    p.msg = static_cast<uint32_t>(e->type());
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        const auto* k = static_cast<const QKeyEvent*>(e);
        p.wp = static_cast<uint32_t>(k->key());
        p.lp = static_cast<uint32_t>(k->modifiers());
    } else if (const auto* m = dynamic_cast<const QMouseEvent*>(e)) {
        const QPoint at = m->position().toPoint();
        p.wp = static_cast<uint32_t>(m->buttons());
        // The position (10, 20) becomes 0x14000A. The masks keep a negative coordinate within its
        // own half: -1 turns into 0xFFFF.
        p.lp = (static_cast<uint32_t>(at.y() & 0xFFFF) << 16) | static_cast<uint32_t>(at.x() & 0xFFFF);
    }
    return p;
}

std::string FormatCatchPoint(const char* site, uint32_t msg, uint64_t wp, uint64_t lp)
{
    return FormatStr(
        "%s m=0x%X, wp=0x%X, lp=0x%X", site ? site : "", msg, static_cast<uint32_t>(wp), static_cast<uint32_t>(lp));
}

void SetWndProcExceptionHandler(WndProcExceptionHandler handler)
{
    std::lock_guard lock(g_handlerLock);
    g_handler = std::move(handler);
}

void ProcessWndProcException(C_Exception* e, uint32_t /*msg*/)
{
    if (!e)
        return;
    // Code, text and trace have to be read before Delete below; the box then works from g_MessErr
    // alone.
    g_MessErr.SetError("TXTWYGA9PTCPDMH", static_cast<uint32_t>(e->GetCode()), e->GetText(), e->GetTrace());
    e->Delete();
    ShowMessErrBox(QApplication::activeWindow(), "", &g_MessErr, g_MessErr.FormatInfo(false, false), "");
}

// The index is taken before the push, so it is the position of this guard's own frame.
CWndGuard::CWndGuard(const char* site, const GuardEventParams& params) : m_index(static_cast<int>(t_frames.size()))
{
    t_frames.push_back({site, params});
}

CWndGuard::~CWndGuard()
{
    // Cuts the stack back to its height before this guard, which relies on guards ending in the
    // reverse order of their creation.
    t_frames.resize(static_cast<size_t>(m_index));
}

int CWndGuard::Depth()
{
    return static_cast<int>(t_frames.size());
}

// Rethrows to find the type. A C_Exception is kept and extended, a CException is replaced by a new
// object with its text and then deleted; anything else, null pointers included, ends as
// "Unspecified error."
C_Exception* CWndGuard::Convert(std::exception_ptr e, const std::string& innermostPoint)
{
    const std::string trace = "catch point: " + innermostPoint + "\r\n";
    try {
        std::rethrow_exception(e);
    } catch (C_Exception* ce) {
        if (ce) {
            ce->AddCatchPoint(innermostPoint);
            return ce;
        }
    } catch (CException* le) {
        if (le) {
            auto* out = new C_Exception(0, GetExceptionText(*le), trace);
            le->Delete();
            return out;
        }
    } catch (...) { }
    return new C_Exception(0, "Unspecified error.", trace);
}

void CWndGuard::Catch(std::exception_ptr e)
{
    HVK_TRACE();
    // Our own frame is the innermost; the outer guards get their lines as the exception
    // would have passed them.
    C_Exception* out = Convert(e, PointOf(t_frames[static_cast<size_t>(m_index)]));
    // With three guards active m_index is 2, so the trace gets frame 2 from Convert and then
    // frames 1 and 0.
    for (int i = m_index - 1; i >= 0; --i)
        out->AddCatchPoint(PointOf(t_frames[static_cast<size_t>(i)]));
    const uint32_t msg = t_frames[static_cast<size_t>(m_index)].params.msg;
    // The queued callable may be copied while OwnedException may not, so its copies share one
    // owner. msg is copied as well, because the frame is gone when the call runs.
    auto owned = std::make_shared<OwnedException>(out);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [owned, msg] {
                C_Exception* p = owned->p;
                // Cleared before delivery: the handler owns the exception now, and the destructor
                // would otherwise delete it a second time.
                owned->p = nullptr;
                Deliver(p, msg);
            },
            Qt::QueuedConnection);
    } else {
        // Without an application object there is no event queue, so the handler runs right here.
        owned->p = nullptr;
        Deliver(out, msg);
    }
}
