/*
 * Describes the filter's registration as one list of rows, which Register writes and IsRegistered
 * compares, so both agree on what counts as registered.
 */
#include "FilterReg.h"

#include "ShellGuid.h"
#include "ShellRegRows.h"

#include <vector>

namespace {

// The persistent handler of the recording type, under which the filter is named for IFilter.
const GUID kPersistentHandler = {0x3A94E6C2, 0x5B18, 0x4D73, {0x9F, 0x0E, 0x84, 0xB2, 0xC7, 0xD5, 0x1A, 0x69}};

std::string ClassKey(const GUID& g)
{
    return "Software\\Classes\\CLSID\\" + GuidToText(g);
}

// The rows form a chain a host can follow: ".hvk" names the persistent handler, the handler's
// IFilter entry names the filter's class, and that class names the library file. Changing an id in
// one row only would break it.
std::vector<ShellRegRow> Rows(const std::string& libraryPath)
{
    const std::string filter = ClassKey(CLSID_HvkFilter);
    const std::string handler = ClassKey(kPersistentHandler);
    const std::string addins = handler + "\\PersistentAddinsRegistered";
    return {
        {filter, "", "HVK Filter"},
        {filter + "\\InProcServer32", "", libraryPath},
        {filter + "\\InProcServer32", "ThreadingModel", "Both"},
        {handler, "", "HVK Persistent Handler"},
        {addins, "", ""},
        {addins + "\\" + GuidToText(IID_IFilter), "", GuidToText(CLSID_HvkFilter)},
        {"Software\\Classes\\.hvk", "", "HVK File Format", true},
        {"Software\\Classes\\.hvk\\PersistentHandler", "", GuidToText(kPersistentHandler)},
    };
}

} // namespace

HRESULT CFilterReg::Register(const std::string& libraryPath)
{
    return CShellRegRows::Write(Rows(libraryPath));
}

HRESULT CFilterReg::Unregister()
{
    // Subkeys such as InProcServer32 go with their class key. For ".hvk" only the
    // PersistentHandler subkey is listed, because deleting the extension's own key would take
    // other programs' values along.
    return CShellRegRows::DeleteTrees(
        {ClassKey(CLSID_HvkFilter), ClassKey(kPersistentHandler), "Software\\Classes\\.hvk\\PersistentHandler"});
}

bool CFilterReg::IsRegistered(const std::string& libraryPath)
{
    return CShellRegRows::AreWritten(Rows(libraryPath));
}
