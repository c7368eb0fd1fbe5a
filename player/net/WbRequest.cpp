/*
 * Forwards the base request's virtual operations to callbacks held in atomics; an unset rewind
 * falls back to the base class.
 */
#include "WbRequest.h"

namespace WINHTTP {

void CWbRequest::SetCallbacks(FinishedFn finished, ProducerFn producer, RewindFn rewind, void* user)
{
    m_pFinished = finished;
    m_pProducer = producer;
    m_pRewind = rewind;
    m_pUser = user;
}

bool CWbRequest::Produce(CMemBuf& buf, COneErrInfo& err)
{
    // Loaded once into a local, so the pointer tested is the pointer called; without a producer
    // the piece fails.
    const ProducerFn produce = m_pProducer;
    return produce && produce(buf, err, m_pUser);
}

void CWbRequest::Finished()
{
    if (const FinishedFn finished = m_pFinished)
        finished(m_pUser);
}

bool CWbRequest::RewindProducer(COneErrInfo& err)
{
    const RewindFn rewind = m_pRewind;
    return rewind ? rewind(err, m_pUser) : CVQSRequest::RewindProducer(err);
}

} // namespace WINHTTP
