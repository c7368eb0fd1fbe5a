// The export engine: one object per export, built by the export's launcher from the open
// recording (CWorkFile::InitExpDataProc) and the options, used for that export's operations
// and destroyed. It holds what the operations share: the error object, the recording's data
// stream access (one seek and one read under the work file's file-access lock), wave format,
// channel list and video streams, the temporary-file naming, the progress target with its
// step counters, the pause and cancel flags, the channel-mix settings and the audio job.
//
// An export runs on the thread of its launcher (the view's long-operation thread); every pass
// of an operation follows BeginOp / BeginPass / BeforeBlock / EndPass, so the user's pause and
// cancel take effect between blocks. Operations answer 1 done, 0 cancelled, -1 failed with the
// error in the error object.
#pragma once
#include "ExpJobPrm.h"
#include "ExpMetaXml.h"
#include "ExpPtcPos.h"
#include "SrcCadrInf.h"
#include "ExportArea.h"
#include "VideoFilePrm.h"
#include "WFmtUtil.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CExpPreReadFile;
class CFile64;
class CMessError;
struct VidEncPrm;
struct CExpMp4Prm;
struct CWmWriterProfile;
class CWorkBook;
class CWorkPtc;
struct IMPfFile;
class CExpTarget;
class CReleaseModeDebug;
class QObject;
namespace Exp {
struct _ExpMetaData;
}

class CExpDataProc {
public:
    // err null: a private error object. pump: call the installed pump hook between blocks.
    CExpDataProc(CMessError* err, int pump, CWorkBook* book, CWorkPtc* ptc);
    ~CExpDataProc();
    CExpDataProc(const CExpDataProc&) = delete;
    CExpDataProc& operator=(const CExpDataProc&) = delete;

    // What pumping the launcher's messages means (rounds: 1 once, 4 with 50 ms between);
    // none installed: pumping does nothing.
    using PumpHook = void (*)(int rounds);
    static void SetPumpHook(PumpHook hook);

    void SetTempPrm(const std::string& folder, const std::string& prefix);
    // The progress target: posted WMUSER_Progress-style messages (wParam percent) to wnd, and
    // the view's step counters (either may be null).
    void SetProgress(QObject* wnd, uint32_t msg, int* stepIndex, int* stepTotal);
    // Instead of a window: the percent handed to a function (the launcher's report).
    void SetProgressReport(std::function<void(int)> report) { m_report = std::move(report); }
    void SetProgressWeight(double weight, int base) { m_dWeight = weight, m_nBase = base; }
    // held (optional) is set while a pause holds the export.
    void SetBreakFlags(
        const std::atomic<bool>* pause, const std::atomic<bool>* cancel, std::atomic<bool>* held = nullptr);
    void SetMixLmtr(int method, int gate, double lmtrThresh, double gateThresh, double attack, double release);
    void SetVideoSize(bool unlimited, const uint32_t* limit3);
    void SetVideoPrm(int dsDecoder, int h264toRgb, int noExistTime, int reusFileLen);
    // The encoding parameters of a video export (none: the recorded video is kept or the
    // writer encodes). A key-frame interval makes an AVI export encode with the handler's codec.
    void SetVidEncPrm(const VidEncPrm* prm);
    const VidEncPrm* GetVidEncPrm() const { return m_vidEnc.get(); }
    void SetReaderPrm(int decQueue, int fictCadrCnt);
    void SetTextSize(int size) { m_nTextSize = size; }
    void SetWavBookData(const uint8_t* data, size_t len);
    void SetWavNoteData(const uint8_t* data, size_t len);

    // The recording: file and lock, video table with its counts, wave format (packed bytes),
    // versions, data start and channels.
    struct SrcData {
        IMPfFile* file = nullptr;
        std::recursive_mutex* lock = nullptr;
        const std::array<std::unique_ptr<CVideoFilePrm>, 32>* video = nullptr;
        int activeVideoCnt = 0, videoCnt = 0;
        std::vector<uint8_t> waveFmt;
        int version = 0, editVersion = 1;
        uint64_t dataOffset = 0;
        uint64_t dataEnd = 0; // the data stream's end at the hand-over
        uint32_t baseMask = 0, extraMask = 0;
        std::vector<uint32_t> chnlList;
        uint32_t blockSize = 0; // one channel's block in a frame group
    };
    void SetSrcData(const SrcData& src);
    // The recording's data read through another file of the same bytes (a reader with its own
    // block sizes); the file-access lock stays the hand-over's.
    void SetSrcFile(IMPfFile* file) { m_pFile = file; }

    // ---- what every pass follows ----
    // Start of an operation: wait-pump, the planned passes added to the step total.
    void BeginOp(int passes);
    // Start of a pass: one step on the step index.
    void BeginPass();
    // Before each block: holds while paused, false when cancelled, else posts the percent.
    bool BeforeBlock(int percent);
    // After the pass: 100 posted; false when cancelled meanwhile.
    bool EndPass();
    bool IsCancelled() const { return m_pCancel && m_pCancel->load(); }
    static int Percent(uint64_t done, uint64_t total) { return total ? int(done * 100 / total) : 100; }

    // An event of the PDF component: kind 1 carries the percent, which is posted to the
    // progress target. A pause holds the call until it is lifted; the answer tells the
    // component to go on (-1) or to stop (0, cancelled).
    int OnPdfProgress(int kind, int value);

    // ---- the PDF export ----
    // The media step of a PDF export: with a channel mask, the Windows Media file (".wmv"
    // with video, else ".wma") beside the PDF under its name (separate) or as a temporary
    // file removed at the end; then the PDF (ExpPdfCreate). 1 done, 0 cancelled, -1 failed.
    int ExpPdfMedia(const std::string& pdfPath, const std::string& textPath, const std::string& profile,
        int32_t chnlMask, int32_t videoMask, const ExportArea::structExpPos& pos,
        const ExportArea::structExpEmpty& empty, int decipher, const std::string& key, bool separate,
        const std::string& prefix, const std::string& font);
    // One conversion by the installed text-to-PDF component: the media type by the video
    // flag, the media embedded, or linked under the prefix when separate. 1 written, 0
    // cancelled (before the conversion, or a progress answer that stopped it), -1 failed.
    int ExpPdfCreate(const std::string& pdfPath, const std::string& textPath, const std::string& mediaPath, bool video,
        bool separate, const std::string& prefix, const std::string& font);
    // What the PDF names its media by: the path itself, or for a separate file the prefix,
    // "/" unless the prefix is empty or ends in a separator, and the file's name.
    static std::string PdfMediaRef(const std::string& mediaPath, bool separate, const std::string& prefix);
    // What writes the Windows Media file of a PDF export (none: the media export's road).
    using PdfMediaWriter = int (*)(CExpDataProc& proc, const std::string& path, const std::string& profile,
        int32_t chnlMask, int32_t videoMask, const ExportArea::structExpPos& pos,
        const ExportArea::structExpEmpty& empty, int decipher, const std::string& key);
    static void SetPdfMediaWriter(PdfMediaWriter writer);

    // Bytes of the data stream at data position x (one seek and read under the data lock);
    // false with the error recorded.
    bool ReadData(uint64_t x, uint8_t* buf, uint32_t n, uint32_t* got);
    // The same at a position of the recording file itself (header included).
    bool ReadFile(uint64_t pos, uint8_t* buf, uint32_t n, uint32_t* got);
    // The recording file's length now; false with the error recorded.
    bool FileLength(uint64_t* length);

    // Exports the intervals of the channel bit as raw PCM in the output format (a PCM or
    // float recording of constant channels; sealed audio is left out, blacked-out spans are
    // silence). 1 done, 0 cancelled, -1 failed (the partial file removed).
    int ExportPcm(const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty& empty, uint32_t chnlBit,
        const WAVEFORMATEX& out, const std::string& path);

    // ---- the media exports: WMA, WMV, AVI and MP4 files ----
    // The intervals as one media file: a Windows Media file with a profile (WMV with video,
    // WMA without), else an MP4 file with MP4 parameters, else an AVI file. fmt: the audio as
    // it goes to the writer (PCM). The selected channels are mixed, sealed audio deciphered
    // (decipher with the key) or left out, the selected streams kept apart (MP4 tracks) or
    // tiled into one picture. seconds (optional): the exported audio in whole seconds.
    // 1 done, 0 cancelled, -1 failed; the output file is removed on cancel and failure.
    int ExpMedia(const std::string& path, const WAVEFORMATEX& fmt, const CWmWriterProfile* profile, CExpMp4Prm* mp4,
        int32_t chnlMask, uint32_t streamMask, const ExportArea::structExpPos& pos,
        const ExportArea::structExpEmpty* empty, bool decipher, const std::string& key, uint32_t* seconds = nullptr);
    // The same into a target the caller claimed and puts in place (Commit) once what goes
    // with the file is written too; on cancel and failure the target's work file is removed.
    int ExpMediaTo(CExpTarget& target, const WAVEFORMATEX& fmt, const CWmWriterProfile* profile, CExpMp4Prm* mp4,
        int32_t chnlMask, uint32_t streamMask, const ExportArea::structExpPos& pos,
        const ExportArea::structExpEmpty* empty, bool decipher, const std::string& key, uint32_t* seconds = nullptr);
    // The same with the PCM form of the recording's format as the audio of the file.
    int ExpMediaPcm(const std::string& path, const CWmWriterProfile* profile, int32_t chnlMask, uint32_t streamMask,
        const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty* empty, bool decipher,
        const std::string& key);
    // The metadata record of the last media export: its file, versions, frame sizes and
    // duration (none before one ran).
    const Exp::_ExpMetaData* MediaMeta() const { return m_mediaMeta.get(); }

    // ---- the audio road: extraction, conversion, mixdown and the output file ----
    // The WAV export: the job filled from the arguments, the intervals extracted into one WAV
    // file (with the bookmark and note chunks). 1 done, 0 cancelled, -1 failed.
    int ExportWavPrepare(const std::string& path, const WAVEFORMATEX& fmt, int32_t chnlMask,
        const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty& empty, int sealed,
        const std::string& key);
    // One track file of the audio-CD road: no bookmark or note chunks, PCM conversions by the
    // sample converter; withHeader 0 writes the bare samples.
    int ExpCddaWav(const std::string& path, int32_t chnlMask, const ExportArea::structExpPos& pos,
        const ExportArea::structExpEmpty& empty, int sealed, const std::string& key, int passWeight, bool withHeader,
        const std::string& acmDriver, const WAVEFORMATEX& fmt);
    // The job's intervals into the job's output file.
    int ExpWavData(int cdMode, int passWeight, bool withHeader);
    // Whole-file conversions: the file is replaced by its converted form on success and left
    // as it was otherwise. endFlag: the last incomplete source block is dropped.
    int ExpConvFile(std::unique_ptr<CFile64>& file, const WAVEFORMATEX* src, const WAVEFORMATEX* dst, bool endFlag);
    int ExpConvFilePcm(std::unique_ptr<CFile64>& file, const WAVEFORMATEX* src, const WAVEFORMATEX* dst);
    // PCM of the target's rate and channels into a compressed target (MPEG Layer-3).
    int ExpEncodeFile(std::unique_ptr<CFile64>& file, const WAVEFORMATEX* src, const WAVEFORMATEX* dst);
    // Every channel file that holds data, from the recording's format to dst.
    int ExpConvChnlFiles(std::vector<std::unique_ptr<CFile64>>& files, const WAVEFORMATEX* dst);
    // Appends the mix of the channel files (all in fmt) to merged, made first when null.
    int ExpMixChnlFiles(
        std::vector<std::unique_ptr<CFile64>>& files, std::unique_ptr<CFile64>& merged, const WAVEFORMATEX* fmt);
    // The output file at path from the data file: a WAV file (with header) or the bare data.
    int ExpWriteWav(CFile64* data, const std::string& path, bool cdMode, bool withHeader);
    int ExpWriteMp3(CFile64* data, const std::string& path);
    // The end of an audio segment (a layout change of an exported channel): the channel files
    // holding data converted to fmt and mixed (one channel: taken as it is), appended to
    // result; the channel files start again empty. Runs as quiet steps of the current pass.
    int ExpEndSegment(
        std::vector<std::unique_ptr<CFile64>>& files, std::unique_ptr<CFile64>& result, const WAVEFORMATEX* fmt);
    // A new temporary file of the engine (deleted when closed); null with the error recorded.
    std::unique_ptr<CFile64> NewTempFile(const char* site);

    // ---- the MP4 road ----
    // One MP4 part file through the writer: the export's audio (streamSel 0xFF01; PCM in
    // wfx, AAC out) or video stream s (streamSel s x 256) passed through as recorded H.264
    // access units or decoded and encoded again; without audio clockBytes of wfx set the
    // part's length. ptcPos: the stream's active spans (its text outside them).
    int ExpCreateMp4(const std::string& fileName, uint16_t streamSel, CFile64* audio, const WAVEFORMATEX* wfx,
        CFile64* video, const Exp::SrcCadrList* frames, const CVideoFilePrm* desc, CExpMp4Prm* prm, bool forceReencode,
        const ExportArea::structExpEmpty* empty, const Exp::CPtcPos* ptcPos, int64_t clockBytes);
    // A video-only part of a still picture at the stream's size and rate: "Redacted Segment"
    // with the running date of blacked-out interval emptyIndex, or the title's text.
    int ExpCreateFixMp4(const std::string& fileName, const WAVEFORMATEX* wfx, const CVideoFilePrm* videoPrm,
        const CExpMp4Prm* prm, const Exp::CPtcPos* title, const ExportArea::structExpEmpty* empty, int emptyIndex,
        uint32_t durationMs);
    // The MP4 file (OutFileName) of an MP4 export from the export's PCM audio (in the job's
    // format, GetMp4AudioFmt) and, per video stream, its frame-data file, frame list and
    // description (null entries and empty lists: no track). Writes ftyp, moov, udta, mdat
    // and, with prm.metadata, the metadata box; with prm.nativeWriter places every recorded
    // frame and finishes the native-information file. 1 written, 0 cancelled, -1 failed.
    int ExpMp4(CFile64* audio, const std::vector<CFile64*>& frameFiles,
        const std::vector<const Exp::SrcCadrList*>& frameLists, const std::vector<const CVideoFilePrm*>& descs,
        CExpMp4Prm& prm, const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty& empty,
        const std::vector<Exp::CPtcPos>* ptcPos, bool redraw);
    // Where the n tracks of the mask (track 0 the audio, track k stream k-1) are placed in the
    // file, and their ids (0 for a track left out).
    static void Mp4Placement(
        size_t n, int32_t mainIndex, uint64_t mask, std::vector<size_t>* placed, std::vector<uint32_t>* ids);
    void SetOutFileName(const std::string& path) { m_strOutFile = path; }
    const std::string& OutFileName() const { return m_strOutFile; }
    // The format of the export's audio the MP4 road encodes (its PCM).
    void SetMp4AudioFmt(const WAVEFORMATEX& fmt) { m_mp4Fmt = std::make_unique<WAVEFORMATEX>(fmt); }
    const WAVEFORMATEX* GetMp4AudioFmt() const { return m_mp4Fmt.get(); }
    // What the metadata box tells of the export (the MP4 assembly fills duration and sizes).
    Exp::_ExpMetaData& MetaRec() { return m_metaRec; }
    // Tests only: the wide forms (64-bit mdat size, co64) chosen as if the media data were this
    // much larger; the offsets written stay the true ones.
    void SetMp4BaseOffsetForTest(uint64_t extra) { m_mp4TestBase = extra; }
    uint64_t Mp4TestBase() const { return m_mp4TestBase; }
    // Holds while paused; false when cancelled (nothing posted).
    bool HoldAndCheck()
    {
        HoldWhilePaused();
        return !IsCancelled();
    }
    // The step index the passes count on (the preparation detaches it while it makes parts).
    int* SwapStepIndex(int* p)
    {
        int* old = m_pStepIndex;
        m_pStepIndex = p;
        return old;
    }
    double ProgressWeight() const { return m_dWeight; }
    int ProgressBase() const { return m_nBase; }

    // ---- what the operations and tests read ----
    CMessError& Err() const { return *m_pErr; }
    const WAVEFORMATEX* GetWaveFmt() const { return m_pWaveFmt.get(); }
    const std::vector<uint32_t>& GetChnlList() const { return m_chnlList; }
    uint32_t GetBaseMask() const { return m_nBaseMask; }
    uint32_t GetExtraMask() const { return m_nExtraMask; }
    int GetBaseCnt() const { return m_nBaseCnt; }
    int GetVideoCnt() const { return m_nVideoCnt; }
    int GetActiveVideoCnt() const { return m_nActiveVideoCnt; }
    bool HasVideo() const { return m_bVideo; }
    const CVideoFilePrm* GetVideo(int i) const { return m_video ? (*m_video)[size_t(i)].get() : nullptr; }
    int GetVersion() const { return m_nVersion; }
    int GetEditVersion() const { return m_nEditVersion; }
    uint64_t GetDataOffset() const { return m_nDataOffset; }
    const std::string& TempFolder() const { return m_strTempFolder; }
    // The recording's own file (empty without one): no export may write over it.
    std::string SourcePath() const;
    const std::string& TempPrefix() const { return m_strTempPrefix; }
    struct MixLmtr {
        int method = 0, gate = 0;
        double lmtrThresh = 0, gateThresh = 0, attack = 0, release = 0;
    };
    const MixLmtr& GetMixLmtr() const { return m_mix; }
    Exp::_JobPrm& Job() { return m_job; }
    CWorkBook* Book() const { return m_pBook; }
    CWorkPtc* Ptc() const { return m_pPtc; }
    uint64_t GetDataEnd() const { return m_nDataEnd; }
    uint32_t GetBlockSize() const { return m_nBlockSize; }
    void SetLog(CReleaseModeDebug* log) { m_pLog = log; }
    CReleaseModeDebug* GetLog() const { return m_pLog; }

private:
    void Pump(int rounds) const;
    void Post(int percent);
    void HoldWhilePaused();
    int EndConv(int res, std::unique_ptr<CFile64>& file, std::unique_ptr<CFile64>& out, const std::string& args);
    struct WavRun;
    int WavInterval(WavRun& r, uint64_t b, uint64_t e);
    int WavParse(WavRun& r, uint64_t x, size_t have, uint64_t w, size_t* used, uint64_t* skipTo);
    void WavSetMask(WavRun& r, uint32_t mask);
    static bool WavHasOutput(const WavRun& r);
    bool WavFlushBuffers(WavRun& r);
    int WavEndSegment(WavRun& r);
    int WavFinish(WavRun& r);
    // The steps of a nested pass leave the view's counters and the percent alone.
    struct QuietSteps;
    struct PcmRun;
    int PcmInterval(PcmRun& r, uint64_t b, uint64_t e);
    bool PcmWrite(PcmRun& r, bool atEnd);

    struct MediaRun;
    struct MediaWrite;
    int ExpMediaSetup(MediaRun& r);
    void ExpMediaSpans(MediaRun& r);
    void ExpMediaMainStream(MediaRun& r);
    int MediaWriteChoose(MediaRun& r, MediaWrite& w);
    int MediaWriteVideo(MediaRun& r, MediaWrite& w);
    int MediaWriteOpen(MediaRun& r, MediaWrite& w);
    bool MediaWriteFrame(MediaWrite& w, const uint8_t* data, uint32_t size, bool key, double S, double E);
    bool MediaWriteRealFrame(MediaWrite& w, double S, double E);
    int MediaWriteSlots(MediaWrite& w, CExpPreReadFile& planner, double s0, double s1, bool moreAudio);
    int MediaWriteTrailingBlack(MediaWrite& w);
    int MediaWriteEnd(MediaRun& r, MediaWrite& w, int res);
    int ExpMediaTestHeads(MediaRun& r);
    void ExpMediaCancelReencode(MediaRun& r);
    int ExpMediaAudio(MediaRun& r);
    int ExpMediaMp4(MediaRun& r);
    int ExpCreateMediaFile(MediaRun& r);
    void ProtMedia(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    CReleaseModeDebug* m_pLog = nullptr;
    std::unique_ptr<Exp::_ExpMetaData> m_mediaMeta;
    std::unique_ptr<CMessError> m_ownErr;
    CMessError* m_pErr;
    int m_nPump;
    std::string m_strTempFolder, m_strTempPrefix;
    int* m_pStepIndex = nullptr;
    int* m_pStepTotal = nullptr;
    double m_dWeight = 0;
    int m_nBase = 0;
    int m_nLastPercent = -1;
    const std::atomic<bool>* m_pPause = nullptr;
    const std::atomic<bool>* m_pCancel = nullptr;
    std::atomic<bool>* m_pHeld = nullptr;
    QObject* m_pProgressWnd = nullptr;
    uint32_t m_nProgressMsg = 0;
    std::function<void(int)> m_report;
    MixLmtr m_mix;
    Exp::_JobPrm m_job;
    std::unique_ptr<std::array<std::unique_ptr<CVideoFilePrm>, 32>> m_video;
    std::unique_ptr<WAVEFORMATEX> m_pWaveFmt;
    uint32_t m_nBaseMask = 0;
    int m_nBaseCnt = 0;
    std::vector<uint32_t> m_chnlList;
    int m_nActiveVideoCnt = 0, m_nVideoCnt = 0;
    uint32_t m_nExtraMask = 0;
    CWorkBook* m_pBook;
    CWorkPtc* m_pPtc;
    std::vector<uint8_t> m_wavBook, m_wavNote;
    int m_nDsDecoder = 0, m_nH264toRgb = 0, m_nNoExistTime = 0, m_nReusFileLen = 0;
    int m_nDecQueue = 0, m_nFictCadrCnt = 0;
    int m_nTextSize = 2;
    bool m_bVideo = false;
    int m_nVersion = 0, m_nEditVersion = 1;
    uint64_t m_nDataOffset = 0;
    uint64_t m_nDataEnd = 0;
    std::recursive_mutex* m_pDataLock = nullptr;
    IMPfFile* m_pFile = nullptr;
    bool m_bVideoUnlimited = false;
    std::array<uint32_t, 3> m_videoLimit {};
    std::unique_ptr<VidEncPrm> m_vidEnc;
    uint32_t m_nBlockSize = 0;
    std::string m_strOutFile;
    std::unique_ptr<WAVEFORMATEX> m_mp4Fmt;
    Exp::_ExpMetaData m_metaRec;
    uint64_t m_mp4TestBase = 0;
};
