// The playing video output of one stream: the decoders chosen for its compression (none for
// an uncompressed stream, whose blocks go straight to the play process), the playback graph,
// and what the play process and playback drive through it: decoding, the pause of decoders
// and graph (decoders first), showing a picture and the stop of the decoders.
#pragma once
#include "MessError.h"
#include "VPlayOwner.h"
#include "VidDecSel.h"
#include "VideoFPrm.h"
#include "WorkServices.h"
#include "WorkVideo.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class CWorkVPlay : public CWorkVideo, public IWorkVideoOut, public IVPlayOwner {
public:
    // tmpFolder: where the decoders keep their input (empty: the system's temporary folder).
    CWorkVPlay(CMessError* err, int index, COptProf* opts = nullptr, std::string tmpFolder = {},
        CVidDecSel::Factory decoders = {});
    ~CWorkVPlay() override;

    bool Init(const GraphEventPrm& prm, const CVideoFPrm& stream);
    void FreeAll();

    void Prot(const std::string& text, bool deferred = false) const override;
    void SetPauseDec(int pause) override;
    void SetPauseGraph(int pause) override;
    bool DecodeFrame(const structVidFrame& block) override;
    void ShowFrame(const uint8_t* data, uint32_t size, double start, double end, bool sync) override;
    void BreakDecode() override;

    // The failure of the last Init, kept for the moment the stream's window is asked for.
    CMessError& OwnErr() { return m_ownErr; }
    bool HasInitError() const { return m_bInitFailed; }
    CVidDecSel* DecoderSet() const { return m_pDecSel.get(); }
    bool IsDecodeStarted() const { return m_bStarted; }
    bool AreDecodersPaused() const { return m_nPausedDec != 0; }

    // IWorkVideoOut
    bool IsWriterActive() const override { return m_bStarted; }
    void Stop() override { BreakDecode(); }
    bool HasGraph() const override { return HasBuiltGraph(); }
    bool RebuildRenderer() override;
    void ShowBlank() override;
    bool BeginBlackRefresh() override;
    // The presenter of a paused output holds the black picture again.
    void EndBlackRefresh() override;

    // IVPlayOwner
    int StreamIndex() const override { return m_nIndex; }
    bool StartDecode(const structDecDelayPrm& prm, VidFrameCallback sink, void* ctx) override;
    bool StopDecode() override;
    void SetPauseDec(bool pause) override { SetPauseDec(pause ? 1 : 0); }
    void SetPauseGraph(bool pause) override { SetPauseGraph(pause ? 1 : 0); }
    bool IsDecPauseDone() const override;
    bool IsDecoderAlive() const override;
    void ShowFrame(const uint8_t* data, uint32_t size, bool sync) override { ShowFrame(data, size, 0, 0, sync); }
    int ActivityFlag() const override { return m_nActivity; }
    bool IsLayerTextOn() const override { return m_bLayerText; }
    void SetLayerText(const std::string& text) override;

private:
    bool OpenDecoders(const CVideoFPrm& stream, const CVidFormat& fmt, BmiBytes& decoded);
    // The parameters the decoders are handed: only those of a recording of format 3.00, whose
    // stream description is what its codec needs; none for any other version.
    static std::optional<CVidVCMDec::StreamPrm> DecoderStreamPrm(const CVideoFPrm& stream);
    bool CopyRawFormat(const CVidFormat& fmt, BmiBytes& decoded);
    bool StartDecoder(const structDecDelayPrm& prm, VidFrameCallback sink, void* ctx);
    void SignalDecodersEnd();
    int OptInt(const char* name, int def) const;

    std::string m_tmpFolder;
    CVidDecSel::Factory m_decFactory;
    std::unique_ptr<CVidDecSel> m_pDecSel;
    std::atomic<int> m_nPausedDec {0};
    std::atomic<bool> m_bStarted {false};
    int m_nActivity = 0;
    std::atomic<bool> m_bLayerText {false};
    std::atomic<VidFrameCallback> m_rawSink {nullptr};
    std::atomic<void*> m_rawCtx {nullptr};
    CMessError m_ownErr;
    bool m_bInitFailed = false;
};
