// The work file's MP4 export: the stream selection narrowed to the streams with frames in the
// range, the decision whether the recorded H.264 video passes through or is encoded again,
// the engine with the MP4 parameters, the media export driver, and the web player folder.
#include "ErrTexts.h"
#include "ExpDataProc.h"
#include "ExpLauncher.h"
#include "ExpMetaXml.h"
#include "ExpMp4Prm.h"
#include "ExpTarget.h"
#include "ExpRmd.h"
#include "ExpWorkSetup.h"
#include "MainOpt.h"
#include "MessError.h"
#include "Mp4HvkNWr.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "VStrmSelPrm.h"
#include "WorkFile.h"

#include <bit>
#include <filesystem>

namespace {

// The first character sits in the lowest byte, as in a bitmap header's compression field, which
// gives 0x34363248.
constexpr uint32_t kFourCcH264 = 'H' | '2' << 8 | '6' << 16 | '4' << 24;

bool IsH264(const CVideoFilePrm& stream)
{
    // Setting bit 0x20 in each byte turns H (0x48) into h (0x68) and leaves the digits alone,
    // since they have that bit already. A stream without a bitmap header does not count as H.264.
    const CBitmapInfo::Header* h = stream.GetBmiHeader();
    // Either case of the code.
    return h && (h->biCompression | 0x20202020) == (kFourCcH264 | 0x20202020);
}

} // namespace

int CWorkFile::ExportMp4(const std::string& fileName, const std::vector<uint8_t>& wfx, CVStrmSelPrm& sel,
    int channelMask, int rangeBegin, int rangeEnd, int keyLookBackMs, int sealMode, int posFlag, bool webPlayer,
    ExpVideoSize* sizeOut, const std::function<void(int)>& report)
{
    return RunExpLauncher(ExpLaunch::Mp4, [&] {
        return ExportMp4Body(fileName, wfx, sel, channelMask, rangeBegin, rangeEnd, keyLookBackMs, sealMode, posFlag,
            webPlayer, sizeOut, report);
    });
}

// Settles the selection and the re-encoding first, then writes to a working target, and commits it
// after the companion files have succeeded. Returns a negative value on an error; only a positive
// result leads to a commit.
int CWorkFile::ExportMp4Body(const std::string& fileName, const std::vector<uint8_t>& wfx, CVStrmSelPrm& sel,
    int channelMask, int rangeBegin, int rangeEnd, int keyLookBackMs, int sealMode, int, bool webPlayer,
    ExpVideoSize* sizeOut, const std::function<void(int)>& report)
{
    const auto fmt = WFmtFromBytes(wfx.data(), wfx.size());
    if (!fmt || !WFmtIsValid(fmt.get())) {
        g_MessErr.SetError(
            "F4XQ8ZW1KN6TD3B", 87, "The export format is not valid.", BinToHexText(wfx.data(), int64_t(wfx.size())));
        return -1;
    }
    // The reversible form is a full copy of the recording: only for all of it.
    if (sel.reversible && (rangeBegin > 0 || rangeEnd != -1 || channelMask != -1 || (sealMode != 0 && sealMode != 4))) {
        g_MessErr.SetError("R1VN5KX9ZQ2WT7D", 87,
            "A reversible MP4 export holds a full copy of the recording: it can only be made of the whole "
            "recording with all channels, without removing or unsealing sealed segments.");
        return -1;
    }
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty empty;
    if (!InitExpPos(rangeBegin, rangeEnd, keyLookBackMs, &pos, &empty, nullptr, &g_MessErr)) {
        g_MessErr.AddPoint("J3TW8NQ0ZX5KB1M");
        return -1;
    }
    // Narrowed before the count and before the copy into the MP4 parameters, as both must see the
    // final selection. If no stream has frames in the range, the mask becomes 0 and the video
    // steps below are skipped.
    if (sel.mask)
        sel.SetMask(uint32_t(GetExpVideoMask(int(sel.mask), pos)));
    // A count of 0 sets no limit below 32. Mask 0x7 with count 2 gives 2.
    const int selected = std::min(std::popcount(sel.mask), int(sel.count ? sel.count : 32));

    CMainOpt& o = Opts();
    CExpMp4Prm mp4;
    mp4.Copy(&sel);
    mp4.videoQuality = uint32_t(o.GetOptInt("ExpMp4VidQuality"));
    mp4.audioBitRate = uint32_t(o.GetOptInt("ExpMp4AudBitrate"));
    mp4.prepForWeb = o.GetOptBool("ExpMp4PrepforInet") ? 1 : 0;
    mp4.useElemSrc = o.GetOptBool("ExpMp4UseElemSrc") ? 1 : 0;

    CExpRmd log;
    // The re-encoding decision.
    bool reencode = false;
    const bool separate = selected > 0 && sel.multiStream;
    if (selected > 0) {
        // The lock covers the look into the video table, which is shared with other code; it is
        // released before the options are consulted.
        std::lock_guard lock(csVideoTabl);
        const int first = sel.StreamOfSelectedIndex(0);
        if (first >= 0 && videoTabl[size_t(first)] && !IsH264(*videoTabl[size_t(first)]))
            reencode = true;
    }
    // Several streams joined into one picture must be drawn anew, so no recorded frames can pass
    // through.
    if (selected >= 2 && !separate) {
        reencode = true;
    } else if (selected > 0) {
        if (o.GetOptBool("ExpVideoReEnc"))
            reencode = true;
        else if (!empty.start.empty()) {
            // Gaps in the range force encoding unless the streams stay separate and the element
            // source is in use; then the streams are marked for probing instead.
            if (!separate || !mp4.useElemSrc)
                reencode = true;
            else
                mp4.probeMask = sel.mask;
        }
        if (!reencode && !separate) {
            // A single passed-through stream must begin at a key frame. If that lies too far
            // before the begin, the video is encoded; otherwise the start positions are moved to
            // the key frames, which has to happen before the engine receives them.
            reencode = ExpKeyTooFarBack(pos, rangeBegin, keyLookBackMs);
            if (!reencode)
                ExpStartAtKeyFrames(pos);
        }
        if (!reencode && separate && pos.Count())
            mp4.probeMask = sel.mask;
    }
    mp4.reencode = reencode;
    log.Print(0, "ExportMp4: streams=0x%X, selected=%d, separate=%d, reencode=%d, probe=0x%X", sel.mask, selected,
        separate ? 1 : 0, reencode ? 1 : 0, mp4.probeMask);

    // Declared at this level because the metadata receives its address and the web player step
    // uses it after the export has run.
    CWorkBook expBook;
    const bool withBook = webPlayer || sel.reversible;
    if (withBook && !CopyExpBook(*this, expBook, pos, sealMode, channelMask, true)) {
        g_MessErr.AddPoint("W9QD2KX6ZN0TB4M");
        return -1;
    }
    CExpDataProc proc(&g_MessErr, 1, &book, &ptc);
    SetUpExpEngine(*this, proc, log, report);
    if (selected > 0 && !separate && sizeOut) {
        // Streams shown as insets take no place of their own in the combined picture, so they are
        // left out of the size. With mask 0x7 and an inset value of 2, the size is computed for
        // 0x3.
        uint32_t mosaicMask = sel.mask;
        for (int32_t inset : sel.insetOf)
            if (inset >= 0 && inset < 32)
                mosaicMask &= ~(1u << inset);
        bool limited = false;
        uint32_t rate = 0;
        *sizeOut = GetExpVideoSize(int(mosaicMask), &limited, &rate, nullptr);
    }
    // Owns the object that mp4 refers to by a plain pointer, so it has to outlive the ExpMediaTo
    // call.
    std::unique_ptr<CExpMetaXml> metaXml;
    if (sel.reversible) {
        metaXml = std::make_unique<CExpMetaXml>(&g_MessErr);
        HvkFileProps props;
        hvk.GetMeta().GetProps(&props);
        structHvkFNote notes;
        hvk.GetFNote(&notes);
        CHvkDock dock;
        hvk.GetDock(&dock);
        structHvkFixNota fixed;
        GetFixNota(&fixed);
        metaXml->SetData(&expBook, props, notes, dock, fixed, false);
        mp4.metadata = metaXml.get();
    }
    // The reversible form's native-information writer: the driver opens it, this export
    // places its file beside the MP4.
    COneErrInfo nativeErr;
    // Declared after nativeErr, so the writer is destroyed before the error object it reports to.
    std::unique_ptr<Mp4HvkNWr> native;
    if (sel.reversible) {
        native = std::make_unique<Mp4HvkNWr>(&nativeErr);
        mp4.nativeWriter = native.get();
    }
    // Sealed data is deciphered only on an unlocked recording and when the user chose to unseal.
    const bool decipher = bPassword && !key.GetKey().empty() && sealMode == 3;
    // The MP4 is put in place only with everything that goes with it.
    CExpTarget target(fileName);
    if (!target.Begin(proc.SourcePath(), &g_MessErr))
        return -1;
    int res = proc.ExpMediaTo(target, *fmt, nullptr, &mp4, channelMask, sel.mask, pos, &empty, decipher,
        decipher ? key.GetKey() : std::string());
    // An error recorded by the native writer is passed on as the cause; otherwise the error
    // already set just gains this point.
    if (res < 0 && nativeErr.GetCode())
        g_MessErr.SetFromOneErr("B2NX7KQ4ZW9TD1M", &nativeErr);
    else if (res < 0)
        g_MessErr.AddPoint("B2NX7KQ4ZW9TD1M");
    // Runs before the commit, so a failure here keeps the new MP4 from being put in place.
    if (res > 0 && webPlayer && !MakeWebPlayback(&expBook, proc.MediaMeta())) {
        g_MessErr.AddPoint("H8ZT3WQ5KX0NB6D");
        res = -1;
    }
    // The native-information file beside the MP4, under its name; without it the MP4 is no
    // reversible export and stays out.
    const std::string hvkn = std::filesystem::path(fileName).replace_extension(".hvkn").string();
    CExpTarget nativeTarget(hvkn);
    if (res > 0 && mp4.nativeWriter) {
        if (!nativeTarget.Begin(proc.SourcePath(), &g_MessErr)) {
            res = -1;
        } else {
            std::error_code ec;
            // For talk.mp4 the final name is talk.hvkn. The writer's file is copied to a working
            // path first, and the error-code form reports a failure without throwing past the
            // clean-up below.
            std::filesystem::copy_file(mp4.nativeWriter->GetPath(), nativeTarget.WorkPath(),
                std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) {
                g_MessErr.SetError("K5DW1ZQ8XN3TB7M", uint32_t(ec.value()),
                    FormatStr("The file \"%s\" cannot be written.", hvkn.c_str()), ec.message());
                res = -1;
            }
        }
        // Committed ahead of the MP4: if this fails, res turns negative and the MP4 is not
        // committed either.
        if (res > 0 && !nativeTarget.Commit(&g_MessErr))
            res = -1;
    }
    if (res > 0 && !target.Commit(&g_MessErr)) {
        // The native-information file was made for this MP4 alone.
        std::error_code ec;
        if (mp4.nativeWriter)
            std::filesystem::remove(hvkn, ec);
        res = -1;
    }
    // Reached after success, cancel and failure alike, so the writer's own file does not stay
    // behind. Its path is read before Close, and the file is closed before it is removed.
    if (mp4.nativeWriter) {
        const std::string path = mp4.nativeWriter->GetPath();
        mp4.nativeWriter->Close();
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return res;
}
