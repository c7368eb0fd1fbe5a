/*
 * Registration and its check take the same list of registry rows, so the check looks for exactly
 * what a registration with that library path writes. Removal works on whole keys and needs no
 * path.
 */
#include "PropReg.h"

#include "ShellGuid.h"
#include "ShellRegRows.h"

#include <vector>

namespace {

const char* const kHandlerEntry
    = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.hvk";

std::string ClassKey()
{
    return "Software\\Classes\\CLSID\\" + GuidToText(CLSID_HvkPropHandler);
}

std::vector<ShellRegRow> Rows(const std::string& libraryPath)
{
    return {
        {ClassKey(), "", "HVK Property Handler"},
        {ClassKey() + "\\InProcServer32", "", libraryPath},
        {ClassKey() + "\\InProcServer32", "ThreadingModel", "Both"},
        {kHandlerEntry, "", GuidToText(CLSID_HvkPropHandler)},
    };
}

} // namespace

HRESULT CPropReg::Register(const std::string& libraryPath)
{
    return CShellRegRows::Write(Rows(libraryPath));
}

HRESULT CPropReg::Unregister()
{
    // InProcServer32 lies beneath the class key, so these two roots cover all four rows.
    return CShellRegRows::DeleteTrees({ClassKey(), kHandlerEntry});
}

bool CPropReg::IsRegistered(const std::string& libraryPath)
{
    return CShellRegRows::AreWritten(Rows(libraryPath));
}
