/*
 * Builds the multi-line tip of a result row, docket fields first, then file name and folder, with
 * the two labels taken from strings registered here during static initialisation.
 */
#include "FFindResTip.h"

#include "PathUtil.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <algorithm>
#include <iterator>

namespace {
const StrTableEntry kStrings[] = {
    {IDS_FFIND_TIP_FILENAME, "Filename", "Nom de fichier"},
    {IDS_FFIND_TIP_FOLDER, "Folder", "Dossier"},
};
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

void AppendLine(std::string& out, const std::string& label, const std::string& value)
{
    out += label + ": " + value + "\r\n";
}
} // namespace

std::string FFindResRowTip(CFFindRes& res)
{
    (void)kRegistered;
    std::string out;
    // A docket count above ten would otherwise run past the label and value arrays.
    const uint32_t fields = std::min<uint32_t>(res.nDockCnt, kFFindDockFields);
    for (uint32_t i = 0; i < fields; ++i) {
        if (res.strDockValue[i].empty())
            continue;
        if (res.strDockLabel[i].empty())
            res.strDockLabel[i] = "- ";
        // A field that had no label therefore reads "- : value" in the tip.
        AppendLine(out, res.strDockLabel[i], res.strDockValue[i]);
    }
    const PathParts parts = SplitPath(res.strPath);
    if (!parts.NameExt.empty())
        AppendLine(out, LoadStr(IDS_FFIND_TIP_FILENAME), parts.NameExt);
    if (!parts.FolderNoBs.empty())
        AppendLine(out, LoadStr(IDS_FFIND_TIP_FOLDER), parts.FolderNoBs);
    return out;
}

std::string FFindResRowTip(CFFindRes* results, size_t count, int index)
{
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (!results || index < 0 || static_cast<size_t>(index) >= count)
        return {};
    return FFindResRowTip(results[index]);
}
