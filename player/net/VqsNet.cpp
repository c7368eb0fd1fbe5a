/*
 * Callers put operations into a locked queue and wake the thread, which alone moves transfers
 * through a waiting list and an active set and alone drives curl. One round of Run takes the
 * queued operations, starts what is due, lets curl work, reports finished transfers and takes the
 * operations their callbacks queued. Sequence numbers let Forget wait until its own operation has
 * been handled. Callbacks run without m_lock held, so they may queue further operations.
 */
#include "VqsNet.h"

#include "MessError.h"
#include "SeTranslator.h"

#include <curl/curl.h>

#include <algorithm>

namespace {

// Not owned; the destructor clears it when it still points to the object being destroyed.
std::atomic<CVqsNet*> g_installed {nullptr};
std::once_flag g_curlInit;

// Longest nap of the thread when nothing is due; a wake-up ends it early.
constexpr int kIdlePollMs = 1000;

CURLM* Multi(void* m)
{
    return static_cast<CURLM*>(m);
}

} // namespace

// The multi handle must exist before the thread starts, because Run uses it at once.
CVqsNet::CVqsNet(Config config) : m_config(std::move(config))
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    m_thread = std::thread([this] { Run(); });
}

CVqsNet::~CVqsNet()
{
    if (g_installed.load() == this)
        g_installed.store(nullptr);
    // The flag is set before the wake-up, so a thread leaving its poll sees it.
    m_stop.store(true);
    curl_multi_wakeup(Multi(m_multi));
    if (m_thread.joinable())
        m_thread.join();
    // After the join no other thread touches m_active. The easy handles belong to the transfers
    // and are detached before the multi handle goes; these transfers get no callback.
    for (IVqsTransfer* t : m_active)
        curl_multi_remove_handle(Multi(m_multi), static_cast<CURL*>(t->EasyHandle()));
    curl_multi_cleanup(Multi(m_multi));
}

void CVqsNet::Install(CVqsNet* net)
{
    g_installed.store(net);
}

CVqsNet* CVqsNet::Installed()
{
    return g_installed.load();
}

// Numbers start at 1, so m_doneSeq of 0 means that nothing has been handled. The due time counts
// from this call, not from when the thread takes the operation.
uint64_t CVqsNet::Queue(OpKind kind, IVqsTransfer* t, uint64_t token, int delayMs)
{
    uint64_t seq;
    {
        std::lock_guard<std::mutex> g(m_lock);
        seq = ++m_seq;
        m_ops.push_back({kind, t, token, std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), seq});
    }
    curl_multi_wakeup(Multi(m_multi));
    return seq;
}

void CVqsNet::Add(IVqsTransfer* t, int delayMs)
{
    Queue(OpKind::Add, t, 0, std::max(delayMs, 0));
}

void CVqsNet::Remove(IVqsTransfer* t, uint64_t token)
{
    Queue(OpKind::Remove, t, token, 0);
}

bool CVqsNet::Forget(IVqsTransfer* t, int timeoutMs)
{
    if (IsNetThread()) {
        // From a callback: nothing runs beside us, so take it out here and now.
        Detach(t);
        std::lock_guard<std::mutex> g(m_lock);
        m_ops.erase(std::remove_if(m_ops.begin(), m_ops.end(), [t](const Op& o) { return o.t == t; }), m_ops.end());
        return true;
    }
    // Operations run in queue order, so m_doneSeq reaching seq means that earlier operations on t
    // have run too. The wait also ends when the thread has left its loop.
    const uint64_t seq = Queue(OpKind::Forget, t, 0, 0);
    std::unique_lock<std::mutex> g(m_lock);
    return m_cvDone.wait_for(
        g, std::chrono::milliseconds(std::max(timeoutMs, 0)), [&] { return m_doneSeq >= seq || !m_running.load(); });
}

// Runs on the network thread. A transfer may be waiting, active or neither; erase returning 0
// keeps curl from being asked to remove a handle it does not have.
void CVqsNet::Detach(IVqsTransfer* t)
{
    m_delayed.erase(std::remove_if(m_delayed.begin(), m_delayed.end(), [t](const Delayed& d) { return d.t == t; }),
        m_delayed.end());
    if (m_active.erase(t))
        curl_multi_remove_handle(Multi(m_multi), static_cast<CURL*>(t->EasyHandle()));
}

void CVqsNet::ProcessOps()
{
    for (;;) {
        Op op;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_ops.empty())
                return;
            op = m_ops.front();
            m_ops.pop_front();
        }
        // An Add without delay also goes through m_delayed, so starting happens in StartDue alone.
        switch (op.kind) {
        case OpKind::Add: m_delayed.push_back({op.t, op.due}); break;
        case OpKind::Remove:
            Detach(op.t);
            op.t->OnTransferRemoved(op.token);
            break;
        case OpKind::Forget: Detach(op.t); break;
        }
        {
            // Published after the operation has taken effect; earlier, Forget could return while t
            // was still in use.
            std::lock_guard<std::mutex> g(m_lock);
            m_doneSeq = op.seq;
        }
        m_cvDone.notify_all();
    }
}

void CVqsNet::StartDue()
{
    const auto now = std::chrono::steady_clock::now();
    // Indexes instead of iterators: OnTransferDone below may call Forget, which erases from
    // m_delayed.
    for (size_t i = 0; i < m_delayed.size();) {
        if (m_delayed[i].due > now) {
            ++i;
            continue;
        }
        IVqsTransfer* t = m_delayed[i].t;
        m_delayed.erase(m_delayed.begin() + long(i));
        auto* easy = static_cast<CURL*>(t->EasyHandle());
        const CURLMcode rc = m_active.insert(t).second ? curl_multi_add_handle(Multi(m_multi), easy) : CURLM_OK;
        if (rc != CURLM_OK) {
            m_active.erase(t);
            t->OnTransferDone(CURLE_FAILED_INIT);
        }
    }
}

void CVqsNet::ReadDone()
{
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(Multi(m_multi), &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        CURL* easy = msg->easy_handle;
        // The result is copied first, because the message does not survive
        // curl_multi_remove_handle.
        const CURLcode result = msg->data.result;
        void* priv = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
        auto* t = static_cast<IVqsTransfer*>(priv);
        curl_multi_remove_handle(Multi(m_multi), easy);
        // The transfer leaves m_active before its callback, so the callback can add it again for
        // another attempt.
        if (t && m_active.erase(t))
            t->OnTransferDone(result);
    }
}

int CVqsNet::NextTimeoutMs()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_ops.empty())
            return 0;
    }
    // The nearest event wins: a transfer due in 250 ms and a curl timer of 400 ms give 250. An
    // overdue transfer gives 0, and -1 from curl means that it has no timer.
    int timeout = kIdlePollMs;
    const auto now = std::chrono::steady_clock::now();
    for (const Delayed& d : m_delayed) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d.due - now).count();
        timeout = std::min<int>(timeout, int(std::max<long long>(ms, 0)));
    }
    long curlTimeout = -1;
    curl_multi_timeout(Multi(m_multi), &curlTimeout);
    if (curlTimeout >= 0)
        timeout = std::min<int>(timeout, int(curlTimeout));
    return timeout;
}

void CVqsNet::Run()
{
    const SeTranslatorRestore thr(SE_THR_NETWORK);
    m_threadId.store(std::this_thread::get_id());
    while (!m_stop.load()) {
        try {
            ProcessOps();
            StartDue();
            int running = 0;
            curl_multi_perform(Multi(m_multi), &running);
            ReadDone();
            // Takes what the callbacks just queued, so a removal need not wait for another round.
            ProcessOps();
        } catch (...) {
            // A transfer's callback failed past its own handling (out of memory): the thread
            // stays, so every other request still ends.
            CMessError::App().SetFromException("NTQ4VQ7ZK2XW8RB");
        }
        if (m_stop.load())
            break;
        curl_multi_poll(Multi(m_multi), nullptr, 0, NextTimeoutMs(), nullptr);
    }
    m_threadId.store(std::thread::id());
    // Changed under the lock so that a Forget between its check and its sleep cannot miss the
    // notification.
    std::lock_guard<std::mutex> g(m_lock);
    m_running.store(false);
    m_cvDone.notify_all();
}
