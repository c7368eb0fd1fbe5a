/*
 * Holds the export settings, derives file names and security mode from them, and decides whether
 * an export may start. The constructor loads the options and the range of the current view, the
 * setters change them, and SetSelection recomputes the security mode. OnExport then runs the
 * checks in a fixed order, fills a Box at the first refusal, and writes the options once
 * everything has passed. The burn drive and the folder are stored side by side, with m_target as
 * the working copy of the one in use.
 */
#include "ExpCDDAModel.h"

#include "ErrTexts.h"
#include "ExpSource.h"
#include "FileInfoText.h"
#include "FolderUtil.h"
#include "ImDiscStrings.h"
#include "MessError.h"
#include "OptProf.h"
#include "PathUtil.h"
#include "PlayDebugLog.h"
#include "STLHelper.h"
#include "WFmtCodec.h"
#include "Win32Error.h"

#include <filesystem>
#include <algorithm>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCddaErrInvalidParameter = 87;

// Default for m_freeSpace. It counts the blocks open to ordinary users: 1000 blocks of 4096 bytes
// give 4096000. A failed call gives -1, which CheckSpace lets pass.
int64_t StatvfsFree(const std::string& folder)
{
    struct statvfs st { };
    if (statvfs(folder.c_str(), &st) != 0)
        return -1;
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

// A bare file name has no parent and gives an empty string.
std::string FolderOf(const std::string& file)
{
    const fs::path p(file);
    return p.has_parent_path() ? p.parent_path().string() : std::string();
}

std::string RangeText(int low, int high)
{
    return FormatStr("Enter an integer between %d and %d.", low, high);
}

// The best MPEG Layer-3 format one codec place offers, logged.
std::unique_ptr<WAVEFORMATEX> FindMp3(AcmDriverId driver, const char* place, AcmDriverId* found)
{
    Mp3FmtRequest req;
    req.driverId = driver;
    Mp3BestFormat(req);
    // *found is written only when a format turned up; otherwise the caller's value stays and the
    // result is null.
    if (req.fmt) {
        *found = req.driverId;
        PlayDebugLog(
            FormatStr("ExportCDDA %s mp3 codec: drv: 0x%X", place, req.driverId) + WFmtText(req.fmt.get()) + "\r\n");
    }
    return std::move(req.fmt);
}

} // namespace

// Stored lengths are in seconds and the members in minutes, so 300 becomes 5. With no stored
// folder, the one of the source file is used.
CExpCDDAModel::CExpCDDAModel(IExpSource& src, COptProf& opts, CMessError* err)
    : m_src(src), m_opts(opts), m_err(err ? err : &g_MessErr), m_freeSpace(StatvfsFree)
{
    DiscStringsReady();
    m_burnDrive = opts.GetOptStr("ExpCDDABurnDrive");
    m_folder = opts.GetOptStr("ExpCDDAFold");
    if (m_folder.empty())
        m_folder = FolderOf(src.FileName());
    m_kind = opts.GetOptBool("ExpCDDABurnUse") ? kBurn : kFiles;
    m_target = m_kind == kBurn ? m_burnDrive : m_folder;
    m_minMin = opts.GetOptInt("ExpCDDAMin") / 60;
    m_maxMin = opts.GetOptInt("ExpCDDAMax") / 60;
    m_split = opts.GetOptBool("ExpCDDASplitUse");
    m_splitKind = opts.GetOptInt("ExpCDDASplitBook");
    m_fileType = opts.GetOptInt("ExpCDDAFileType") == kMp3 ? kMp3 : kWav;
    // The selection must be in place before UpdateSecurityMode, which looks for sealed segments in
    // that range.
    ExpSelFromView(&src, &m_sel);
    m_secur = ExpSecurNotProtected;
    UpdateSecurityMode();
}

// Any value other than kFiles means burning.
void CExpCDDAModel::SetKind(int kind)
{
    m_kind = kind == kFiles ? kFiles : kBurn;
    m_target = m_kind == kBurn ? m_burnDrive : m_folder;
}

std::string CExpCDDAModel::TargetLabel() const
{
    return LoadStr(m_kind == kFiles ? 58713 : 58714);
}

// The option is in seconds: 4740 gives a limit of 79 minutes.
int CExpCDDAModel::MaxMinutesLimit() const
{
    return m_opts.GetOptInt("ExpCDDALimitMax") / 60;
}

// For a source "case.x" the name is "case__cdda" plus the part that describes the range.
// ReplaceTracks looks for old tracks under this name, so a change here also changes which files it
// finds.
std::string CExpCDDAModel::NameTemplate() const
{
    const std::string base = fs::path(m_src.FileName()).stem().string() + "__cdda";
    return base + ExpSelNamePart(m_src, m_sel);
}

std::string CExpCDDAModel::FileNamesText() const
{
    return FormatStr("%s__*.%s", NameTemplate().c_str(), FileExt().c_str());
}

void CExpCDDAModel::SetSelection(const structExpSel& sel)
{
    m_sel = sel;
    UpdateSecurityMode();
}

void CExpCDDAModel::GetSelSec(int* start, int* stop) const
{
    ExpSelToSec(&m_src, m_sel, start, stop, nullptr);
}

// Brings the mode in line with the protection, the range and the lock. With sealed segments in
// range, a locked source forces ExpSecurDelete, while an unlocked one keeps an earlier choice of
// delete or unseal. Passing through a range without sealed segments drops that choice: unseal
// becomes ExpSecurNoSealed, and a later range with sealed segments starts at ExpSecurDelete.
void CExpCDDAModel::UpdateSecurityMode()
{
    const bool isProtected = m_src.Version() >= 500 && m_src.IsProtected();
    // Widened before multiplying, since 32 bits would overflow above 2147483 seconds. Zero and
    // negative bounds become -1, so 90 gives 90000 and 0 gives -1.
    const auto ms = [](int32_t sec) { return sec > 0 ? int64_t(sec) * 1000 : int64_t(-1); };
    if (!isProtected) {
        if (m_secur != ExpSecurKeep)
            m_secur = ExpSecurNotProtected;
    } else if (!m_src.HasCutInRange(ms(m_sel.start), ms(m_sel.stop))) {
        m_secur = ExpSecurNoSealed;
    } else if (!m_src.IsUnlocked()) {
        m_secur = ExpSecurDelete;
    } else if (m_secur != ExpSecurDelete && m_secur != ExpSecurUnseal) {
        m_secur = ExpSecurDelete;
    }
}

bool CExpCDDAModel::CanChangeSecurity() const
{
    return m_secur >= 0 && m_secur != ExpSecurNoSealed && m_src.IsUnlocked();
}

// Tests each field on its own, the minimum first, and sets *box only on a refusal. Whether the two
// fit together is left to OnExport, so the user can edit them one after the other.
bool CExpCDDAModel::CheckRanges(Box* box) const
{
    const int limit = MaxMinutesLimit();
    if (m_minMin < 0 || m_minMin > kMinMinutesMax) {
        *box = {Box::kError, RangeText(0, kMinMinutesMax), Box::kMinimum};
        return false;
    }
    if (m_maxMin < 1 || m_maxMin > limit) {
        *box = {Box::kError, RangeText(1, limit), Box::kMaximum};
        return false;
    }
    return true;
}

// The order matters. Plain value checks come first, ahead of the steps that may create a folder or
// delete files. Old tracks go before the space check, so the room they took counts as free.
// Options are saved last, so a refused attempt leaves them alone.
bool CExpCDDAModel::OnExport(const Ask& ask, const DriveCheck& check, Box* box)
{
    *box = {};
    if (!CheckRanges(box))
        return false;
    // The trimmed text stays in m_target, and the dialog shows it after a refusal.
    m_target = TrimSpace(m_target);
    if (m_target.empty()) {
        *box = {Box::kError, SysErrText(kCddaErrInvalidParameter), Box::kTarget};
        return false;
    }
    if (m_maxMin < m_minMin) {
        *box = {Box::kError, LoadStr(58706), Box::kMaximum};
        return false;
    }
    if (!CheckTarget(ask, check, box))
        return false;
    // Clears the format of an earlier attempt; CheckSpace would otherwise size a WAV export by the
    // MP3 rate.
    m_mp3.reset();
    m_mp3Driver = 0;
    if (m_kind == kFiles && m_fileType == kMp3 && !ChooseMp3(box))
        return false;
    // Has to be set before ReplaceTracks, which searches by it.
    m_template = NameTemplate();
    if (m_kind == kFiles && !ReplaceTracks(ask, box))
        return false;
    if (!CheckSpace(box))
        return false;
    SaveOptions();
    return true;
}

// For burning, the application's check decides, and having no check counts as a failure. For
// files, a missing folder is created if the user agrees.
bool CExpCDDAModel::CheckTarget(const Ask& ask, const DriveCheck& check, Box* box)
{
    if (m_kind == kBurn) {
        if (check && check(m_target, m_err))
            return true;
        if (!check)
            m_err->SetError("F14C908I6BQKF72", 50, LoadStr(60525));
        // Puts the general message above the detail already recorded in m_err.
        m_err->SetText(LoadStr(60524) + "\r\n\r\n" + m_err->GetText());
        m_err->AddPoint("IG47OKEQ70A85ZP");
        *box = {Box::kErrorBox, m_err->GetText(), Box::kTarget};
        return false;
    }
    std::error_code ec;
    // The error code form does not throw; a path that cannot be examined counts as no folder and
    // leads to the question.
    if (fs::is_directory(m_target, ec))
        return true;
    Box question {Box::kQuestion, LoadStr(60558, m_target.c_str()), Box::kTarget};
    // The user has just answered, so the refusal carries no message, just the field to focus.
    if (!ask(question)) {
        *box = {Box::kNone, {}, Box::kTarget};
        return false;
    }
    if (CreateFolder(m_target, nullptr, m_err))
        return true;
    m_err->SetText(LoadStr(60557, m_target.c_str()) + "\r\n" + m_err->GetText());
    m_err->AddPoint("YMRQQ9CQMMAK8IQ");
    *box = {Box::kErrorBox, m_err->GetText(), Box::kTarget};
    return false;
}

// Asks both codec places and takes the format with the higher byte rate. The system codec wins a
// tie: 16000 against 16000 picks "sys", 16000 against 24000 picks "wmp". It fails when neither has
// a format.
bool CExpCDDAModel::ChooseMp3(Box* box)
{
    AcmDriverId sysDrv = 0, wmpDrv = 0;
    std::unique_ptr<WAVEFORMATEX> sys = FindMp3(ACM_DRIVER_NONE, "sys", &sysDrv);
    std::unique_ptr<WAVEFORMATEX> wmp = FindMp3(Mp3CodecLoad(m_err), "wmp", &wmpDrv);
    if (sys && (!wmp || sys->nAvgBytesPerSec >= wmp->nAvgBytesPerSec)) {
        m_mp3 = std::move(sys), m_mp3Driver = sysDrv;
    } else if (wmp) {
        m_mp3 = std::move(wmp), m_mp3Driver = wmpDrv;
    } else {
        *box = {Box::kError, LoadStr(58710), Box::kNoField};
        return false;
    }
    return true;
}

std::vector<std::string> CExpCDDAModel::TrackFiles(const std::string& folder, const std::string& tmpl) const
{
    // Only names the export makes: the template, "__", the track number, the extension.
    std::vector<std::string> out;
    std::error_code ec;
    const std::string ext = "." + FileExt();
    // Directory errors end the loop without a report, so an unreadable folder looks empty;
    // ReplaceTracks probes for that first.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Guarantees at least one character between prefix and extension, which keeps the length
        // computed below from wrapping around.
        if (it->is_directory(ec) || name.size() <= tmpl.size() + 2 + ext.size())
            continue;
        if (name.compare(0, tmpl.size() + 2, tmpl + "__") != 0
            || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        // With template "case__cdda" (10 characters) and "case__cdda__07.wav" (18), this takes 18
        // - 10 - 2 - 4 = 2 characters from position 12: "07".
        const std::string number = name.substr(tmpl.size() + 2, name.size() - tmpl.size() - 2 - ext.size());
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            out.push_back(it->path().string());
    }
    // Directory order is unspecified. Sorting as text makes the question list stable, though "10"
    // comes before "9".
    std::sort(out.begin(), out.end());
    return out;
}

// Removes tracks of an earlier export with the same name and type, after asking. True means none
// are left or there were none.
bool CExpCDDAModel::ReplaceTracks(const Ask& ask, Box* box)
{
    std::error_code ec;
    fs::directory_iterator probe(m_target, ec);
    // A folder that does not exist has no tracks to replace, so that error is let through.
    if (ec && ec.value() != ENOENT) {
        m_err->SetError("GDZR62SDCJ8B1N0", hvk::platform::Win32FromErrno(ec.value()), ec.message(),
            FormatStr("[%s]\r\n[%s__*.%s]\r\n", m_target.c_str(), m_template.c_str(), FileExt().c_str()));
        *box = {Box::kErrorBox, m_err->GetText(), Box::kNoField};
        return false;
    }
    const std::vector<std::string> files = TrackFiles(m_target, m_template);
    if (files.empty())
        return true;
    // The question names what would go: a few files and how many there are.
    std::string text = LoadStr(58707, FormatStr("%s__*.%s", m_template.c_str(), FileExt().c_str()).c_str());
    text += "\r\n";
    for (size_t i = 0; i < files.size() && i < 5; ++i)
        text += "\r\n" + fs::path(files[i]).filename().string();
    // Seven files give five names and then "... (7 files)".
    if (files.size() > 5)
        text += FormatStr("\r\n... (%d files)", int(files.size()));
    // A refusal here returns an empty box: the dialog stays open with no message and no change of
    // focus.
    if (!ask({Box::kQuestion, text, Box::kNoField})) {
        *box = {};
        return false;
    }
    for (const std::string& f : files) {
        // remove returns false without an error when the file is already gone, which is as good as
        // removed. A real error stops the loop, and files deleted before it stay deleted.
        if (fs::remove(f, ec) || !ec)
            continue;
        m_err->SetError("RYF2A1NX48GAKKT", hvk::platform::Win32FromErrno(ec.value()),
            LoadStr(58708, f.c_str()) + "\r\n\r\n" + ec.message());
        *box = {Box::kErrorBox, m_err->GetText(), Box::kNoField};
        return false;
    }
    return true;
}

// Estimates the size of the selected range and adds a tenth. Ten minutes of CD audio is 600 *
// 176400 = 105840000 bytes, so about 116.4 million are required.
bool CExpCDDAModel::CheckSpace(Box* box) const
{
    const std::string folder = WorkFolder();
    WAVEFORMATEX pcm {};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = 2;
    pcm.nSamplesPerSec = 44100;
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = 4;
    pcm.nAvgBytesPerSec = 44100 * 4;
    // Without a chosen MP3 format the tracks are CD audio: stereo, 16 bits, 44100 Hz.
    const WAVEFORMATEX* fmt = m_mp3 ? m_mp3.get() : &pcm;
    int start = -1, stop = -1;
    GetSelSec(&start, &stop);
    const double begin = start < 0 ? 0 : start;
    // A stop below 1 stands for the end of the recording.
    const double end = stop < 1 ? m_src.EndSec() : stop;
    // A reversed range counts as zero length, as a negative one makes no sense for an unsigned
    // size.
    const uint64_t bytes = WFmtSecToBytes(fmt, std::max(0.0, end - begin), 0);
    const int64_t need = int64_t(bytes + uint64_t(0.1 * double(bytes)));
    const int64_t free = m_freeSpace ? m_freeSpace(folder) : -1;
    // Unknown free space does not block the export.
    if (free < 0 || free >= need)
        return true;
    *box = {Box::kError, LoadStr(58709, folder.c_str(), GetSizeText(need - free).c_str()), Box::kNoField};
    return false;
}

// Burning needs its files on disk first, so the temporary folder is what CheckSpace measures then.
std::string CExpCDDAModel::WorkFolder() const
{
    return m_kind == kFiles ? m_target : GetTempFolder();
}

// Copies the whole format, including the codec's extra bytes behind the WAVEFORMATEX fields;
// sizeof would cut them off. Empty when no MP3 format was chosen.
std::vector<uint8_t> CExpCDDAModel::Mp3FormatBytes() const
{
    if (!m_mp3)
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(m_mp3.get());
    return std::vector<uint8_t>(p, p + WFmtSize(m_mp3.get()));
}

// Only the target of the current kind is taken over; the other is written back as loaded. Minutes
// go back to seconds, so 5 is stored as 300.
void CExpCDDAModel::SaveOptions()
{
    if (m_kind == kFiles)
        m_folder = m_target;
    else
        m_burnDrive = m_target;
    m_opts.SetOptBool("ExpCDDABurnUse", m_kind == kBurn);
    m_opts.SetOptStr("ExpCDDABurnDrive", m_burnDrive);
    m_opts.SetOptStr("ExpCDDAFold", m_folder);
    m_opts.SetOptInt("ExpCDDAMin", m_minMin * 60);
    m_opts.SetOptInt("ExpCDDAMax", m_maxMin * 60);
    m_opts.SetOptBool("ExpCDDASplitUse", m_split);
    m_opts.SetOptInt("ExpCDDASplitBook", m_splitKind);
    m_opts.SetOptInt("ExpCDDAFileType", m_fileType);
}
