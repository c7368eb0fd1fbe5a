#include "SeTranslator.h"

#include "FatalSignal.h"

SeTranslatorRestore::SeTranslatorRestore(int threadNumber)
    : m_previous(hvk::platform::SetFaultThreadNumber(threadNumber))
{
    // The body's own alternate stack, so a stack overflow in it can still be reported.
    hvk::platform::EnsureFaultStack();
}

SeTranslatorRestore::~SeTranslatorRestore()
{
    hvk::platform::SetFaultThreadNumber(m_previous);
}

int SeTranslatorRestore::Current()
{
    return hvk::platform::GetFaultThreadNumber();
}
