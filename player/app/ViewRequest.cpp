/*
 * Hands a worker's question to the view and the answer back. Post lists the request and posts it
 * as a message; the worker blocks in Wait until Done, CancelAll or its stop flag ends the wait.
 * The request is shared between the list and the worker, and has its own mutex apart from the
 * list's.
 */
#include "ViewRequest.h"

#include "AppMsgEvent.h"

#include <algorithm>
#include <chrono>

CViewRequest::CViewRequest(Msg msg, intptr_t wParam, std::string text, std::string drives)
    : m_msg(msg), m_wParam(wParam), m_text(std::move(text)), m_drives(std::move(drives))
{ }

int CViewRequest::Wait(const std::atomic<bool>* stop)
{
    std::unique_lock<std::mutex> l(m_mx);
    // The stop flag belongs to the worker and has no wake-up of its own: look at it often.
    while (!m_bDone) {
        if (stop && stop->load())
            return kCancelled;
        // A spurious wake-up is harmless because the loop tests both conditions again.
        m_cv.wait_for(l, std::chrono::milliseconds(20));
    }
    return m_nResult;
}

void CViewRequest::Answer(int result)
{
    {
        std::lock_guard<std::mutex> l(m_mx);
        if (m_bDone)
            return;
        m_bDone = true;
        m_nResult = result;
    }
    m_cv.notify_all();
}

bool CViewRequest::IsDone() const
{
    std::lock_guard<std::mutex> l(m_mx);
    return m_bDone;
}

std::shared_ptr<CViewRequest> CViewRequests::Post(
    QObject* view, Msg msg, intptr_t wParam, std::string text, std::string drives)
{
    auto r = std::make_shared<CViewRequest>(msg, wParam, std::move(text), std::move(drives));
    {
        std::lock_guard<std::mutex> l(m_mx);
        // Checked under the same lock as the insertion, so CancelAll cannot miss a request that is
        // being added.
        if (m_bClosed || !view) {
            r->Cancel();
            return r;
        }
        m_open.push_back(r);
    }
    PostAppMsg(view, msg, wParam, 0, r);
    return r;
}

void CViewRequests::Done(const std::shared_ptr<CViewRequest>& r, int result)
{
    {
        std::lock_guard<std::mutex> l(m_mx);
        // After CancelAll the request is no longer listed, and the late answer is ignored.
        m_open.erase(std::remove(m_open.begin(), m_open.end(), r), m_open.end());
    }
    r->Answer(result);
}

void CViewRequests::CancelAll()
{
    std::vector<std::shared_ptr<CViewRequest>> open;
    {
        std::lock_guard<std::mutex> l(m_mx);
        m_bClosed = true;
        open.swap(m_open);
    }
    for (auto& r : open)
        r->Cancel();
}

void CViewRequests::Reopen()
{
    std::lock_guard<std::mutex> l(m_mx);
    m_bClosed = false;
}

size_t CViewRequests::Outstanding() const
{
    std::lock_guard<std::mutex> l(m_mx);
    return m_open.size();
}
