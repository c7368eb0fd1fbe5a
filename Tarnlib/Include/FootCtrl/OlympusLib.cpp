/*
 * Loads a vendor library at run time and looks up its three entry points by name. The result is
 * all or nothing: a library lacking one of them is unloaded again.
 */
#include "OlympusLib.h"

#include "DynLoad.h"
#include "MessError.h"
#include "STLHelper.h"

#include <cstdlib>

// The order of the names is fixed by the callers, which fetch them by number and cast: Entry(0)
// checks or counts, Entry(1) opens, Entry(2) closes.
const COlympusLib::Names COlympusLib::kSerial = {"libdssfsapi.so", "7BLZHS2FDJDA73Z",
    {"CheckFootSwitch", "OpenRSFootSW", "CloseRSFootSW"}, {"8K7TAACGSDDFKP9", "SSJ9J3YIG8UVJIV", "84NRG4A366WWPAZ"}};
const COlympusLib::Names COlympusLib::kUsb = {"libdssusbf.so", "JHJAX5LGC2JNNXP",
    {"GetFootSWInfo", "OpenUSBFootSW", "CloseUSBFootSW"}, {"BGGNUARJZKRUDWD", "6XJ9ZVFK5343MS8", "FCRJJLWBPZ74I4D"}};

std::string COlympusLib::Folder()
{
    const char* dir = std::getenv("HVK_FOOTSW_DIR");
    return dir && dir[0] == '/' ? dir : HVK_FOOTSW_LIBDIR;
}

std::string COlympusLib::Path() const
{
    return Folder() + "/" + m_names.file;
}

void COlympusLib::Unload()
{
    hvk::platform::DynFreeLibrary(m_handle);
    m_handle = nullptr;
    m_entries.fill(nullptr);
}

bool COlympusLib::Load(CMessError& err)
{
    // A set handle means every entry was found, so repeated calls cost nothing.
    if (m_handle)
        return true;
    uint32_t code = 0;
    std::string why;
    m_handle = hvk::platform::DynLoadLibrary(Path(), &code, &why);
    if (!m_handle) {
        err.SetNoProt(1);
        err.SetError(m_names.loadSite, code, {}, why);
        err.RestoreNoProt();
        err.Prot(FormatStr("CFootMap::LoadLibrary(%s) err=%u,%s)", m_names.file, code, why.c_str()));
        return false;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_entries[i] = hvk::platform::DynSymbol(m_handle, m_names.entries[i]);
        if (!m_entries[i]) {
            err.SetError(m_names.entrySites[i], 127, {}, FormatStr("%s: %s", Path().c_str(), m_names.entries[i]));
            // Clears the handle too, so the next call starts afresh instead of reporting success.
            Unload();
            return false;
        }
    }
    return true;
}
