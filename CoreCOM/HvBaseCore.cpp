/*
 * Turns what goes wrong during an automation call into a result code and a filled m_Err. A box
 * caught while the view works waits in m_caught until TakeCaught moves it to m_Err; Guarded does
 * the same for program exceptions.
 */
#include "HvBaseCore.h"

#include "C_Exception.h"

HRESULT CHvBaseCore::Fail(HRESULT hr, const char* site, const std::string& ext)
{
    m_Err.SetError(site, uint32_t(hr), {}, ext);
    return hr;
}

HRESULT CHvBaseCore::Guarded(const std::function<HRESULT()>& body)
{
    try {
        return body();
    } catch (C_Exception* e) {
        const HRESULT hr = Fail(E_FAIL, "BAKM54CN2G6L3NG", e->GetText() + "\r\n" + e->GetTrace());
        // Deleted only after Fail has taken the text and trace from it.
        e->Delete();
        return hr;
    } catch (const C_Exception& e) {
        return Fail(E_FAIL, "BAKM54CN2G6L3NG", e.GetText() + "\r\n" + e.GetTrace());
    }
}

void CHvBaseCore::CatchError(CMessError& err)
{
    // The first error of the call wins; later ones are often just its consequences.
    if (!m_caught.IsError() && err.IsError())
        m_caught.SetFrom(err);
}

void CHvBaseCore::CatchMessage(const std::string& text, bool question)
{
    if (m_caught.IsError())
        return;
    m_caught.SetError("Q2M8RWD4KC7TZ1N", uint32_t(question ? E_ABORT : E_FAIL), text);
    m_bCaughtQuestion = question;
}

HRESULT CHvBaseCore::TakeCaught(const char* site)
{
    if (!m_caught.IsError())
        return S_OK;
    m_Err.SetFrom(m_caught);
    m_Err.AddPoint(site);
    const HRESULT hr = m_bCaughtQuestion ? E_ABORT : E_FAIL;
    // Emptied here so that a second TakeCaught does not report the same box again.
    m_caught.Clear();
    m_bCaughtQuestion = false;
    return hr;
}

void CHvBaseCore::Log(const std::string& line) const
{
    g_MessErr.Prot(line);
}
