// A server request whose producer and finished operations are plain callbacks with user data,
// set by the session before each request (the sessions' command and status requests).
#pragma once
#include "VqsRequest.h"

namespace WINHTTP {

class CWbRequest : public CVQSRequest {
public:
    using FinishedFn = void (*)(void* user);
    using ProducerFn = bool (*)(CMemBuf& buf, COneErrInfo& err, void* user);
    // Puts the producer back to the start of its data (a repeated attempt sends all again).
    using RewindFn = bool (*)(COneErrInfo& err, void* user);

    explicit CWbRequest(CVqsNet* net = nullptr) : CVQSRequest(net) { }

    void SetCallbacks(FinishedFn finished, ProducerFn producer, RewindFn rewind, void* user);
    void ClearCallbacks() { SetCallbacks(nullptr, nullptr, nullptr, nullptr); }

protected:
    bool Produce(CMemBuf& buf, COneErrInfo& err) override;
    void Finished() override;
    bool RewindProducer(COneErrInfo& err) override;

private:
    // Read by the network thread under the request's lock; set between requests.
    std::atomic<FinishedFn> m_pFinished {nullptr};
    std::atomic<ProducerFn> m_pProducer {nullptr};
    std::atomic<RewindFn> m_pRewind {nullptr};
    std::atomic<void*> m_pUser {nullptr};
};

} // namespace WINHTTP
