/*
 * Builds the plain-text description of a recording from the state held in its CWorkFile.
 * GetDescText joins the section functions of workdesc in a fixed order, and each of them puts a
 * heading from the string table before text taken from one part of the recording. Sections tied to
 * newer file versions check the combined version number and shrink or vanish for older files. The
 * audio and video sections take the recording's own locks while they read data that can change.
 * The CWorkFile getters at the end answer smaller questions about owner, signature and channels.
 */
#include "WorkFileDesc.h"

#include "DebugProtText.h"
#include "FileInfoText.h"
#include "HvkDockDef.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TimeText.h"
#include "WaveFormatText.h"
#include "WorkFile.h"

#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The placeholders form a contract with the LoadStr calls below: changing their number, order or
// type here means changing the arguments there as well.
const StrTableEntry kDescStrings[] = {
    {60195, "\t------ Audio info ------\r\n", nullptr},
    {60196,
        "Count/use channels: %d/%s\r\nSize data: %lld bytes\r\nFormat name: %s\r\nFormat info: %d,%d,%d,%d,%d,%d\r\n",
        nullptr},
    {60197, "\t------ Bookmark information ------\r\n", nullptr},
    {60199, "\t------ File Notes information ------\r\n", nullptr},
    {60201, "\t------ General info ------\r\n", nullptr},
    {60202,
        "Name file: %s\r\nLocation: %s\r\nSize file: %s\r\nLength: %s\r\nCreated: %s\r\nModified: %s\r\nFile version: "
        "%s\r\nOpen mode: %s\r\n",
        nullptr},
    {60203, "\t------ Head info ------\r\n", nullptr},
    {60205, "\t------ Table info ------\r\n", nullptr},
    {60207, "\t------ Video info ------\r\n", nullptr},
    {60208, "\t------ Video Stream %d ------\r\n", nullptr},
    {60210, "\t------ Part-time Channel %d ------\r\n", nullptr},
    {60211, "\t------ Security info ------\r\n", nullptr},
    {60213, "Enable Access: %s\r\n", nullptr},
    {60214, "\t------ Metadata ------\r\n", nullptr},
    {60216, "\t------ End info ------\r\n", nullptr},
    {60218, "\t------ Docket/Case fields ------\r\n", nullptr},
    {60222, "\t------ Recording sessions ------\r\n", nullptr},
    {60223, "Signature: %s\r\n", nullptr},
    {60274, "is absent", nullptr},
    {60277, "off", nullptr},
    {60278, "on", nullptr},
    {60282, "online", nullptr},
    {60283, "offline", nullptr},
    {60465, "(Read-only)", nullptr},
    {60583, "%s sec.", nullptr},
};
// Initialising this constant is what registers the table, so it must stay even though its value is
// never tested.
const bool kDescRegistered = RegisterStringTable(kDescStrings, sizeof kDescStrings / sizeof kDescStrings[0]);

// Folds major and minor into one comparable number: 8.99 becomes 899 and 20.0 becomes 2000.
uint32_t Version(const CWorkFile& wf)
{
    return wf.nVerMajor * 100 + wf.nVerMinor;
}

// Birth time where the file system keeps one; 0 (shown empty) otherwise.
void FileTimes(const std::string& path, uint64_t& created, uint64_t& modified)
{
    // Zeroed first so that a failed call or an unsupported field leaves a defined value.
    created = modified = 0;
    struct statx sx { };
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return;
    // File times count 100 ns units, hence the division: 500 ns adds 5.
    auto ft = [](const statx_timestamp& t) { return UnixSecondsToFileTime(t.tv_sec) + uint64_t(t.tv_nsec / 100); };
    // Requesting a field does not guarantee it; stx_mask tells which ones were really filled in.
    if (sx.stx_mask & STATX_BTIME)
        created = ft(sx.stx_btime);
    if (sx.stx_mask & STATX_MTIME)
        modified = ft(sx.stx_mtime);
}

} // namespace

namespace workdesc {

std::string GeneralInfoText(CWorkFile& wf, bool leaveLocationOut)
{
    (void)kDescRegistered;
    const std::string name = wf.GetWFileName();
    const PathParts parts = SplitPath(name);
    std::string folder = parts.Drive + parts.Dir;
    // Trailing separators are trimmed, but the last character is kept so that the root folder
    // still shows as "/".
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    uint64_t size = 0;
    const std::string sizeText = wf.GetFileSize(&size) ? GetSizeText(int64_t(size), true) : "???";
    const std::string length = LoadStr(60583, SecToTimeText(wf.GetEndSec(true), 0, 1).c_str());
    uint64_t created = 0, modified = 0;
    FileTimes(name, created, modified);
    std::string mode = LoadStr(wf.bOnline ? 60282 : 60283);
    if (wf.bReadOnly)
        mode += " " + LoadStr(60465);
    // The arguments follow the placeholder order of 60202. Their temporaries live until the end of
    // the full expression, which keeps the c_str pointers valid during the call. Leaving the
    // location out blanks the value but keeps its label.
    return LoadStr(60201)
        + LoadStr(60202, (parts.Name + parts.Ext).c_str(), leaveLocationOut ? "" : folder.c_str(), sizeText.c_str(),
            length.c_str(), FileTimeToText(created, FTT_LONGDATE).c_str(),
            FileTimeToText(modified, FTT_LONGDATE).c_str(), wf.GetVerText().c_str(), mode.c_str())
        + LoadStr(60223, wf.sign.GetSignerText().c_str());
}

std::string MetaInfoText(CWorkFile& wf)
{
    std::string out = LoadStr(60214) + wf.meta.GetInfoText() + LoadStr(60218);
    // The docket dump needs version 9.0 or later; older files still get the heading, with nothing
    // under it.
    if (Version(wf) > 899) {
        std::string dump;
        wf.book.GetDocketDef().Dump(&dump);
        out += dump;
    }
    return out;
}

std::string AudioInfoText(CWorkFile& wf)
{
    std::string out = LoadStr(60195);
    const std::vector<uint8_t>& w = wf.pWaveFmt;
    // The reads below reach offset 15, so a shorter format block yields the heading alone.
    if (w.size() < 16)
        return out;
    uint64_t end = 0;
    {
        // The lock is needed only for the end position and is released before the slower text
        // formatting.
        std::lock_guard<std::recursive_mutex> lock(wf.csPos);
        end = wf.GetEndPos(true);
    }
    std::string tag, details;
    FormatTagName(w.data(), w.size(), tag);
    FormatDetailsText(w.data(), w.size(), details);
    auto u16 = [&](size_t at) { return int(w[at] | (w[at + 1] << 8)); };
    auto u32 = [&](size_t at) {
        return int(
            uint32_t(w[at]) | (uint32_t(w[at + 1]) << 8) | (uint32_t(w[at + 2]) << 16) | (uint32_t(w[at + 3]) << 24));
    };
    // This counts part-time items, while GetChnlText lists channel bits, so the number and the
    // list can differ when two items share a channel.
    const int count = wf.nChnlCnt + int(wf.ptc.GetCount());
    out += LoadStr(60196, count, wf.GetChnlText(true).c_str(), (long long)end, (tag + " " + details).c_str(), u16(0),
        u16(2), u32(4), u32(8), u16(12), u16(14));
    return out;
}

std::string VideoInfoText(CWorkFile& wf)
{
    // Locked only for an online recording, whose table can still grow, and then held until return
    // so that the check and the loop see the same entries.
    std::unique_lock<std::recursive_mutex> lock(wf.csVideoTabl, std::defer_lock);
    if (wf.bOnline)
        lock.lock();
    bool any = false;
    for (const auto& e : wf.videoTabl)
        any = any || e != nullptr;
    if (!any)
        return LoadStr(60207) + LoadStr(60274) + "\r\n";
    // Every present entry: a followed recording can bring stream 2 before stream 1, and a
    // bound by the number of present entries would leave such streams out.
    std::string out;
    // Headings use the slot number, so entries in slots 0 and 2 are shown as streams 1 and 3.
    for (size_t j = 0; j < wf.videoTabl.size(); ++j)
        if (const auto& e = wf.videoTabl[j])
            out += LoadStr(60208, int(j + 1)) + e->GetInfoText();
    return out;
}

// Returns nothing below version 20.0. The number in each heading is the item's position in the
// list, not its channel number.
std::string PtcInfoText(CWorkFile& wf)
{
    if (Version(wf) <= 1999)
        return {};
    std::vector<std::string> texts;
    wf.ptc.GetInfoTexts(&texts);
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i)
        out += LoadStr(60210, int(i + 1)) + texts[i];
    return out;
}

std::string SecurInfoText(CWorkFile& wf)
{
    return LoadStr(60211) + wf.key.GetStateText() + LoadStr(60213, LoadStr(wf.bPassword ? 60278 : 60277).c_str());
}
std::string NotesInfoText(CWorkFile& wf)
{
    return LoadStr(60199) + wf.info.GetInfoText();
}
std::string BookInfoText(CWorkFile& wf)
{
    return LoadStr(60197) + wf.book.GetStatText();
}
std::string TablInfoText(CWorkFile& wf)
{
    return LoadStr(60205) + wf.tabl.GetInfoText();
}
std::string RInfInfoText(CWorkFile& wf)
{
    // Recording sessions are reported from version 11.0 on; earlier files get no heading either.
    if (Version(wf) <= 1099)
        return {};
    std::string text;
    return LoadStr(60222) + wf.rinf.GetInfoText(text);
}
std::string HeadInfoText(CWorkFile& wf)
{
    return LoadStr(60203) + wf.hvk.DumpChunkTable();
}

} // namespace workdesc

std::string GetDescText(CWorkFile& wf, bool leaveLocationOut)
{
    using namespace workdesc;
    // The joined order is fixed, but the language does not fix the order in which the operands are
    // evaluated, so no section may rely on another having run first.
    return GeneralInfoText(wf, leaveLocationOut) + MetaInfoText(wf) + AudioInfoText(wf) + VideoInfoText(wf)
        + PtcInfoText(wf) + SecurInfoText(wf) + NotesInfoText(wf) + BookInfoText(wf) + TablInfoText(wf)
        + RInfInfoText(wf) + HeadInfoText(wf) + LoadStr(60216);
}

std::string CWorkFile::GetAdvPropText(bool hidePath)
{
    return GetDescText(*this, hidePath);
}

// Returns the state from the metadata unchanged. The caller's string is written only for a
// positive state and otherwise keeps its content; pass null to ask for the state alone.
int CWorkFile::GetOwnerText(std::string* out) const
{
    std::string owner;
    const int32_t state = meta.GetOwner(&owner);
    if (state > 0 && out)
        *out = owner;
    return state;
}

std::string CWorkFile::GetSignText() const
{
    (void)kDescRegistered;
    return sign.IsSigned() ? sign.GetSignerText() : LoadStr(60274);
}

// Lists recorded channels only, by one-based number and without names: mask 0b1001 gives "1, 4",
// and an empty mask gives an empty string. Part-time channels appear in GetChnlText instead.
std::string CWorkFile::GetUsedChnlText() const
{
    std::string text;
    for (int i = 0; i < 32; ++i)
        if (nChnlMask & (1u << i))
            text += (text.empty() ? "" : ", ") + std::to_string(i + 1);
    return text;
}
