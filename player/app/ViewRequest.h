// A question a worker thread puts to the player view (a video stream to set up, a disc to
// insert) and waits for. It travels as a posted message; the worker waits for the answer
// together with its own stop flag, and the view cancels every outstanding request before
// anything joins a worker, so neither ever waits for the other.
#pragma once
#include "Msg.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QObject;

class CViewRequest {
public:
    static constexpr int kCancelled = -1;

    // drives: the drives a disc prompt may eject.
    CViewRequest(Msg msg, intptr_t wParam, std::string text, std::string drives = {});
    Msg GetMsg() const { return m_msg; }
    intptr_t WParam() const { return m_wParam; }
    const std::string& Text() const { return m_text; }
    const std::string& Drives() const { return m_drives; }

    // Worker side: the answer, or kCancelled once the request or the stop flag is raised.
    int Wait(const std::atomic<bool>* stop);
    // View side; the first of the two counts.
    void Answer(int result);
    void Cancel() { Answer(kCancelled); }
    bool IsDone() const;

private:
    Msg m_msg;
    intptr_t m_wParam;
    std::string m_text;
    std::string m_drives;
    mutable std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_bDone = false;
    int m_nResult = kCancelled;
};

// The requests posted to one view and not answered yet.
class CViewRequests {
public:
    // Posts the request to the view; refused (cancelled at once) after CancelAll until Reopen.
    std::shared_ptr<CViewRequest> Post(
        QObject* view, Msg msg, intptr_t wParam, std::string text, std::string drives = {});
    void Done(const std::shared_ptr<CViewRequest>& r, int result);
    // Every outstanding request is answered kCancelled, and new ones are refused.
    void CancelAll();
    void Reopen();
    size_t Outstanding() const;

private:
    mutable std::mutex m_mx;
    std::vector<std::shared_ptr<CViewRequest>> m_open;
    bool m_bClosed = false;
};
