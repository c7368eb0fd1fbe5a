// The H.264 decoder that numbers the frames it submits and matches the pictures that come
// back to them by number (the first kind the selector tries for H.264).
#pragma once
#include "VidDecBase.h"
#include "VideoConverter.h"

#include <deque>
#include <memory>
#include <mutex>

class CReleaseModeDebug;

class CVidDecMFTWrap : public CVidDecBase {
public:
    // Without a converter the decoder makes its own (CVidConvMF).
    CVidDecMFTWrap(
        CMessError* err, int streamId, CReleaseModeDebug* sink, std::unique_ptr<VideoConverter> converter = nullptr);
    ~CVidDecMFTWrap() override;

    void Prot(const std::string& text, int flags) override;

    // Sets the decoder up for pictures of that kind; decoded receives the picture format,
    // codecApi (when given) whether the hardware path is used.
    virtual bool InitDecoder(VidPicture picture, const CVidFormat* format, CVidFormat* decoded, bool* codecApi);
    bool StartDecode(VidFrameCallback callback, void* user, const std::string& tmpFolder, uint32_t sizeMiB);

    bool StartStreaming();
    void RestartStreaming();
    // End of an export interval: waits up to 1 s for the queue to empty, then Flush.
    void WaitAndFlush();
    void Flush();
    bool DeliverDecoded();

    struct QueuePrm {
        int64_t sample = 0;
        structVidFrame frame;
    };
    // For tests: what was submitted and not yet delivered.
    std::deque<QueuePrm> SubmittedSnapshot() const;

protected:
    bool SpecificStart() override;
    void SpecificFlush() override;
    bool SpecificDecode(const structVidFrame& rec) override;
    void SpecificEnd(bool failed) override;
    void SpecificDrain() override;
    void ClearOwnQueues() override;

private:
    bool RecordDescr(const char* site, const ErPr_ERR_DESCR& d);
    // The waiting record of a picture stamped with a later sample than the front's (a
    // reordering stream); the end of the queue when there is none (m_outLock held).
    std::deque<QueuePrm>::iterator TakeReordered(int64_t sample);

    CReleaseModeDebug* m_sink;
    std::unique_ptr<VideoConverter> m_conv;
    mutable std::mutex m_outLock;
    std::deque<QueuePrm> m_submitted;
    int64_t m_sampleCounter = 0;
};
