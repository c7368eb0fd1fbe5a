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
        e->Delete();
        return hr;
    } catch (const C_Exception& e) {
        return Fail(E_FAIL, "BAKM54CN2G6L3NG", e.GetText() + "\r\n" + e.GetTrace());
    }
}

void CHvBaseCore::Log(const std::string& line) const
{
    g_MessErr.Prot(line);
}
