// The work file's audio-CD track files: the range cut into tracks of a chosen length, at
// bookmarks when asked, each written by the engine's track writer as a CD-audio (or MP3) file,
// or as a bare track for burning.
#include "ExpWorkSetup.h"
#include "AppInfo.h"
#include "ErrTexts.h"
#include "ExpDataProc.h"
#include "ExpLauncher.h"
#include "ExpRmd.h"
#include "ExpSafeName.h"
#include "FolderUtil.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WFmtCodec.h"
#include "WorkFile.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kErrInvalidParam = 87, kErrInvalidData = 13;
constexpr uint16_t kTagMp3 = 0x55;
constexpr size_t kMaxFolderLen = 520;

} // namespace

// Estimates the most tracks the recording can give by rounding length over minimum up, then counts
// the decimal digits. 3,600,000 ms at a 60,000 ms minimum gives 60 and so width 2; a minimum of
// zero or less gives width 1.
int CWorkFile::CddaNumberWidth(int64_t lengthMs, int64_t minMs)
{
    int64_t n = minMs > 0 ? std::max<int64_t>(1, (lengthMs + minMs - 1) / minMs) : 1;
    int d = 1;
    for (; n >= 10; n /= 10)
        ++d;
    return d;
}

int CWorkFile::ExportCDDA(const ExpCddaPrm& prm)
{
    return RunExpLauncher(ExpLaunch::CddaFiles, [&] { return ExpCDDAPrepare(prm); });
}

// Returns consecutive (start, end) pairs in milliseconds: each track begins where the one before
// ended, so the range is covered without gaps or overlaps. A start at or past the end gives an
// empty list.
std::vector<std::pair<int64_t, int64_t>> CWorkFile::PlanCddaTracks(int64_t startMs, int64_t endMs, int64_t minMs,
    int64_t maxMs, int64_t borderMs, bool split, uint32_t kinds, bool plainTime)
{
    // The end of a length of exported material from a start: plain play time, or the time
    // outside the areas the export cuts out.
    auto after = [&](int64_t from, int64_t len) { return plainTime ? from + len : book.SplitEndKept(from, len); };
    std::vector<std::pair<int64_t, int64_t>> tracks;
    for (int64_t cur = startMs; cur < endMs;) {
        // With a 240,000 ms maximum, a 30,000 ms border and a range of 0 to 500,000, the first
        // track ends at 240,000. The second would end at 480,000, leaving less than the border, so
        // it takes the rest and runs to 500,000. The last track can therefore be longer than the
        // maximum.
        int64_t e = std::min(after(cur, maxMs), endMs);
        if (e + borderMs > endMs)
            e = endMs;
        if (split) {
            // The earliest bookmark accepted lies one minimum length after the track's start, but
            // for the first track the border length is used instead. The latest is the end already
            // chosen, so a bookmark found in this range shortens the track.
            const int64_t a = std::min(after(cur, tracks.empty() ? borderMs : minMs), endMs);
            const uint32_t id
                = book.FindItemInRange(int64_t(SecToPos(double(a) / 1000)), int64_t(SecToPos(double(e) / 1000)), kinds);
            // Adding 0.49 before the cut to an integer rounds to the nearest millisecond: 12.3456
            // s becomes 12,346. With id 0 the end stays as computed from the maximum.
            if (id)
                e = int64_t(book.GetItemSec(id) * 1000 + 0.49);
        }
        // A split point can only move the end forward.
        e = std::max(e, cur + 1);
        tracks.emplace_back(cur, e);
        cur = e;
    }
    return tracks;
}

// Plans all tracks first, then has one engine write them in turn. Returns 1 when done, 0 after a
// cancel and a negative value on an error.
int CWorkFile::ExpCDDAPrepare(const ExpCddaPrm& prm)
{
    CExpRmd log;
    const bool burn = prm.tracks != nullptr;
    // Emptied before any check, so the caller finds no old names after a failure; the list is
    // filled again only on full success.
    if (burn)
        prm.tracks->clear();
    // Lengths that make no track, or a folder name no file name can follow, write nothing.
    if (prm.sizeMinS <= 0 || prm.sizeMaxS <= 0 || prm.targetFold.size() > kMaxFolderLen || prm.fileTempl.empty()) {
        g_MessErr.SetError("9GQ2JZ0B4LC8WUA", kErrInvalidParam, {},
            FormatStr("TargetFold=[%s] FileTempl=[%s] SizeMinS/SizeMaxS=%d/%d", prm.targetFold.c_str(),
                prm.fileTempl.c_str(), prm.sizeMinS, prm.sizeMaxS));
        return -1;
    }
    std::string base = prm.targetFold;
    if (!base.empty() && base.back() != '/')
        base += '/';
    base += ExpSafeName(prm.fileTempl);

    // Without a given format the tracks are 44.1 kHz, 16-bit stereo PCM, the audio CD format.
    // Given bytes may yield no format at all, hence the null test before the validity test.
    std::unique_ptr<WAVEFORMATEX> fmt = prm.waveFmt.empty() ? std::make_unique<WAVEFORMATEX>(WFmtPcm(2, 44100, 16))
                                                            : WFmtFromBytes(prm.waveFmt.data(), prm.waveFmt.size());
    if (!fmt || !WFmtIsValid(fmt.get())) {
        g_MessErr.SetError(
            "BPMXA22WZ3HSIX7", kErrInvalidData, {}, BinToHexText(prm.waveFmt.data(), int64_t(prm.waveFmt.size())));
        return -1;
    }
    const bool mp3 = fmt->wFormatTag == kTagMp3;
    log.Print(0,
        "EXPCDDA: Prepare>> TargetFold=[%s], FileTempl=[%s], BegPos/EndPos=%d/%d, SizeMinS/SizeMaxS=%d/%d, "
        "SplitUse=%d FlagsBM=%d, Secur=%d, Format=[%s]\r\n",
        prm.targetFold.c_str(), prm.fileTempl.c_str(), prm.begSec, prm.endSec, prm.sizeMinS, prm.sizeMaxS,
        prm.splitUse ? 1 : 0, int(prm.flagsBM), prm.securMode, WFmtText(fmt.get()).c_str());

    const double lengthSec = GetEndSec(true);
    const int64_t startMs = int64_t(std::max(prm.begSec, 0)) * 1000;
    // To the end: the recording's length, so that no track lies past its data.
    const int64_t lengthMs = int64_t(std::ceil(lengthSec * 1000));
    // A negative end means the end of the recording, and an end beyond it is pulled back. The
    // length was rounded up, so a last fraction of a millisecond still belongs to the final track.
    const int64_t endMs = prm.endSec < 0 ? lengthMs : std::min(int64_t(prm.endSec) * 1000, lengthMs);
    const int64_t minMs = int64_t(prm.sizeMinS) * 1000, maxMs = int64_t(prm.sizeMaxS) * 1000;
    const int64_t borderMs = int64_t(prm.borderS) * 1000;
    // All three conditions are needed: the recording is unlocked, a key is present and mode 3 is
    // chosen. The same flag makes the plan count plain play time, so planning and writing agree on
    // which material is in the tracks.
    const bool decipher = bPassword && !key.GetKey().empty() && prm.securMode == 3;

    CExpDataProc proc(&g_MessErr, 1, &book, &ptc);
    SetUpExpEngine(*this, proc, log, prm.report);

    const int width = CddaNumberWidth(lengthMs, minMs);
    if (prm.splitUse)
        book.SortItems();
    const auto plan = PlanCddaTracks(startMs, endMs, minMs, maxMs, borderMs, prm.splitUse, prm.flagsBM, decipher);
    const uint64_t dataEnd = GetDataEnd(true);
    std::vector<std::string> written;
    int res = 1;
    std::string file;
    for (size_t i = 0; i < plan.size() && res == 1; ++i) {
        // Waiting comes before the cancel test, so a cancel given during a pause stops the export
        // before another track is begun.
        WaitWhilePaused();
        if (GetLongOp().bCancel) {
            res = 0;
            break;
        }
        const auto [b, e] = plan[i];
        ExportArea::structExpPos pos;
        ExportArea::structExpEmpty empty;
        pos.Alloc(1);
        // secEnd takes the track's length, while secEff takes its start. The data end is preset to
        // the recording's end and replaced below when the track stops earlier.
        pos.secEnd[0] = double(e - b) / 1000;
        pos.secEff[0] = double(b) / 1000;
        pos.dataEnd[0] = dataEnd;
        if (b > 0 && !GetXPos(double(b) / 1000, &pos.dataBgn[0], &pos.secEff[0], &pos.keyPos[0], 0)) {
            g_MessErr.AddPoint("PYMKP9M5TI9P3Y2");
            res = -1;
            break;
        }
        if (e < lengthMs && !GetXPos(double(e) / 1000, &pos.dataEnd[0], nullptr, nullptr, 0)) {
            g_MessErr.AddPoint("5C2S2FOTNUQU9MN");
            res = -1;
            break;
        }
        std::string number = std::to_string(i + 1);
        // Pads with zeros to the common width, so 7 at width 3 becomes 007; a number already wider
        // is left whole.
        number.insert(0, size_t(std::max(0, width - int(number.size()))), '0');
        file = FormatStr("%s__%s.%s", base.c_str(), number.c_str(), mp3 ? "mp3" : "wav");
        // Noted before the writing starts, so that the clean-up for burning also covers the track
        // that failed or was cancelled.
        written.push_back(file);
        log.Print(0, "EXPCDDA: Create wav=[%s]\r\n", file.c_str());
        res = proc.ExpCddaWav(file, -1, pos, empty, decipher ? 1 : 0, decipher ? key.GetKey() : std::string(),
            int(plan.size()), !burn, "", *fmt);
        log.Print(0, "EXPCDDA: Create wav res=%d\r\n", res);
        if (res < 0)
            g_MessErr.AddPoint("E33S49ZJTT7FX5Z");
        // The next track's passes count from zero.
        if (pProgressCnt2)
            *pProgressCnt2 = 0;
    }
    // Catches a cancel that came during the last track, after which the loop does not test again.
    if (res == 1 && GetLongOp().bCancel)
        res = 0;
    // Tracks for burning are of use only as a full set, so all of them are deleted. In an ordinary
    // export the tracks already finished stay.
    if (res != 1 && burn)
        for (const std::string& f : written)
            DelFile(f);
    if (res < 0)
        g_MessErr.AddTextExt(
            FormatStr("file=[%s] minLen=%lld maxLen=%lld", file.c_str(), (long long)minMs, (long long)maxMs));
    if (res == 1 && burn)
        *prm.tracks = std::move(written);
    log.Print(0, "EXPCDDA: Prepare<< res=%d\r\n", res);
    return res;
}
