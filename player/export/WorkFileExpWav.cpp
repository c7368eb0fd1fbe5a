// The work file's WAV export: the size check, the interval of the selection, the bookmark
// and note chunks of the exported range, the engine set up from the recording and the
// options, and the optional copy of a content folder beside the file.
#include "AppInfo.h"
#include "ErrTexts.h"
#include "ExpDataProc.h"
#include "ExpLauncher.h"
#include "ExpRmd.h"
#include "ExpWorkSetup.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WFmtCodec.h"
#include "WorkBookExport.h"
#include "WorkBookExpRange.h"
#include "WorkFile.h"

#include <filesystem>

namespace {
constexpr uint32_t kMbIconExclamation = 0x30;
constexpr double kMaxWavBytes = 4294967295.0;
} // namespace

int CWorkFile::ExportWav(const ExpWavPrm& prm)
{
    return RunExpLauncher(ExpLaunch::WavBook, [&] { return ExportWavBook(prm); });
}

namespace {

// The output format: the one asked for, else 16-bit PCM mono of the recording's rate.
std::unique_ptr<WAVEFORMATEX> OutFormat(const CWorkFile& wf, const std::vector<uint8_t>& asked)
{
    if (!asked.empty())
        return WFmtFromBytes(asked.data(), asked.size());
    auto rec = WFmtFromBytes(wf.pWaveFmt.data(), wf.pWaveFmt.size());
    if (!rec || !rec->nSamplesPerSec)
        return nullptr;
    return std::make_unique<WAVEFORMATEX>(WFmtPcm(1, int(rec->nSamplesPerSec), 16));
}

} // namespace

int CWorkFile::ExportWavBook(const ExpWavPrm& prm)
{
    const std::unique_ptr<WAVEFORMATEX> fmt = OutFormat(*this, prm.waveFmt);
    if (!fmt || !WFmtIsValid(fmt.get())) {
        g_MessErr.SetError("AXZ9LMS73SX4EHH", 87, "The export format is not valid.",
            BinToHexText(prm.waveFmt.data(), int64_t(prm.waveFmt.size())));
        return -1;
    }
    // The size the file will have, with a tenth in reserve, must stay below 4 GB.
    const double endSec = prm.endSec < 0 ? GetEndSec(true) : prm.endSec;
    const double len = std::max(0.0, endSec - std::max(prm.startSec, 0));
    const uint32_t rate = fmt->nSamplesPerSec;
    double estimate = double(WFmtSecToBytes(fmt.get(), len, 0)) + double(BuildWavCueChunks(book, nullptr, ~0u, &rate))
        + double(info.MakeWavInfoChunk(nullptr));
    estimate += estimate / 10;
    if (estimate > kMaxWavBytes) {
        g_MessErr.SetError("AXZ9LMS73SX4EHH", 0, "The resulting file cannot be created because its size exceeds 4 GB.",
            FormatStr("%.0f", estimate), kMbIconExclamation);
        return -1;
    }
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty empty;
    if (!InitExpPos(prm.startSec, prm.endSec, 0, &pos, &empty, nullptr, &g_MessErr))
        return -1;

    CExpRmd log;
    CExpDataProc proc(&g_MessErr, 1, &book, &ptc);
    SetUpExpEngine(*this, proc, log, prm.report);

    // Sealed audio goes into the file only when the recording is unlocked and the user chose
    // to unseal; otherwise it is left out (as with mode 2).
    const int sealed = bPassword && !key.GetKey().empty() && prm.sealMode == 3 ? 1 : 0;
    // Without the bookmark flag the cue labels leave out the clock time.
    const uint32_t bookKinds = prm.bookFlag ? prm.bookKinds : prm.bookKinds & ~BOOKTXT_CLOCK;
    log.Print(0, "ExportWavBook: FNote=%d, BM=%u", prm.fileNote ? 1 : 0, bookKinds);
    if (bookKinds) {
        CWorkBook copy;
        if (!CopyExpBook(*this, copy, pos, prm.sealMode, prm.chnlMask, true))
            return -1;
        const size_t n = BuildWavCueChunks(copy, nullptr, bookKinds, &rate);
        if (n) {
            std::vector<uint8_t> chunks(n);
            BuildWavCueChunks(copy, chunks.data(), bookKinds, &rate);
            proc.SetWavBookData(chunks.data(), chunks.size());
        }
    }
    if (prm.fileNote) {
        if (const size_t n = info.MakeWavInfoChunk(nullptr)) {
            std::vector<uint8_t> chunk(n);
            info.MakeWavInfoChunk(chunk.data());
            proc.SetWavNoteData(chunk.data(), chunk.size());
        }
    }
    const int res = proc.ExportWavPrepare(prm.path, *fmt, prm.chnlMask, pos, empty, sealed, sealed ? key.GetKey() : "");
    return ExpCopyContent(*this, res, prm.contentFolder, prm.path, prm.report, "Q2WMOEF1BJ2RBDP");
}
