/*
 * Caches one library handle per object: the first successful load fills it and the destructor
 * gives it up, so pointers obtained from the library must not outlive the holder.
 */
#include "DynLib.h"

#include "DynLoad.h"
#include "ErrTexts.h"
#include "MessError.h"

CDynLib::CDynLib(std::string name) : m_name(std::move(name)) { }

CDynLib::~CDynLib()
{
    hvk::platform::DynFreeLibrary(m_handle);
    m_handle = nullptr;
}

void* CDynLib::Load(CMessError* err)
{
    if (m_handle)
        return m_handle;
    uint32_t code = 0;
    std::string why;
    m_handle = hvk::platform::DynLoadLibrary(m_name, &code, &why);
    if (!m_handle) {
        CMessError local(1);
        local.SetError("D4YL9B2KQW7RMXE", code, {}, BracketLine(m_name.c_str()) + BracketLine(why.c_str()));
        if (err)
            err->SetFrom(local);
    }
    return m_handle;
}
