// Shared pieces of the network tests: a network thread that trusts the loopback server's
// authority, a log sink that keeps what it is given, and a bounded wait for a condition.
#pragma once
#include "LoopbackHttpServer.h"
#include "OneErrInfo.h"
#include "ReleaseModeDebug.h"
#include "VqsNet.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using Resp = CLoopbackHttpServer::Response;
using Req = CLoopbackHttpServer::Request;

class CCaptureLog : public CReleaseModeDebug {
public:
    void Output(int32_t, const char* text) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_text += text;
    }
    std::string Text() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_text;
    }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

// Polls the condition every few milliseconds until it holds or the time is up.
template<class F> bool WaitFor(F&& cond, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A loopback server and a network thread that trusts its authority, installed for the test.
struct NetFixtureBase {
    explicit NetFixtureBase(CLoopbackHttpServer::Mode mode = CLoopbackHttpServer::Mode::Tls)
        : server(mode), net(CVqsNet::Config {server.CaFile(), "HalvernPlayer tests"})
    {
        CVqsNet::Install(&net);
    }
    ~NetFixtureBase() { CVqsNet::Install(nullptr); }

    CLoopbackHttpServer server;
    CVqsNet net;
};

// The code of the COneErrInfo* a call throws (0 when it throws none), with its texts.
template<class F> uint32_t ThrownCode(F&& f, std::string* text = nullptr, std::string* ext = nullptr)
{
    try {
        f();
    } catch (COneErrInfo* e) {
        const uint32_t code = e->GetCode();
        if (text)
            *text = e->GetErrText();
        if (ext)
            *ext = e->m_textExt;
        delete e;
        return code;
    }
    return 0;
}
