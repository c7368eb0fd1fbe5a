// The decoder of any compression libavcodec knows, found by the stream's compression code.
// Frames are stamped with a frame counter as they go in; each decoded picture carries the
// stamp of its own frame and is matched to that frame's record in the frame-parameter list
// (with B-frames pictures leave in another order than their frames went in). Kind 1 prefers YUY2
// pictures, kinds 0 and 4 RGB24, kind 5 I420. An uncompressed stream passes its frames straight through.
#pragma once
#include "AvVideoDecoder.h"
#include "VidDecBase.h"

#include <atomic>
#include <deque>
#include <mutex>

class CVidDSDec : public CVidDecBase {
public:
    struct FrameParam {
        int64_t frame = 0;
        uint32_t size = 0;
        double time = 0.0;
        uint8_t key = 0;
        uint8_t deliver = 0;
        uint64_t filePos = 0;
    };
    // One decoded picture as the decoding side hands it over.
    struct DecodedSample {
        int64_t start = 0; // stamp of the picture
        int64_t end = 0;
        uint32_t timeResult = 0; // 0: the stamp is valid
        const uint8_t* data = nullptr;
        int32_t length = 0;
    };

    CVidDSDec(CMessError* err, const CVidFormat* format, int streamId);
    ~CVidDSDec() override;

    void Prot(const std::string& text, int flags) override;

    // kind 0: any decoder, 1: YUY2 first, 4: RGB first (large pictures and RGB requests),
    // 5: I420 first (pictures for the H.264 encoder; decoded on one codec thread).
    virtual bool InitDecoder(int kind, CVidFormat* decoded, const char* path);
    // The codec's thread count (0 while no codec is open).
    int CodecThreads();
    bool IsBuilt() const { return m_built; }
    bool StartDecode(VidFrameCallback callback, void* user, const std::string& tmpFolder, uint32_t sizeMiB);

    // Export: the decoder gives out what it holds; then Flush drops everything; EndFlush
    // lets frames in again.
    void SendEndOfStream();
    void Flush();
    void EndFlush();

    // Matches one picture to the waiting frame records and delivers it; false on failure
    // (and the end record has gone out).
    bool OnDecodedSample(const DecodedSample* sample);
    // The worker appends each frame's record before the frame goes into the decoder.
    void PushFrameParam(const FrameParam& p);
    size_t FrameParamCount() const;
    // The record of a frame that gives no picture (dropped as damaged).
    void DropFrameParam(int64_t frame);

protected:
    bool IsPassThrough() const override { return m_format.hdr.biCompression == 0; }
    bool BeginWork() override;
    bool SpecificStart() override;
    void SpecificFlush() override;
    bool SpecificDecode(const structVidFrame& rec) override;
    void SpecificEnd(bool failed) override;
    void SpecificDrain() override;
    void OnFirstKeyFrame() override { EndFlush(); }
    void ClearOwnQueues() override;

private:
    bool MatchSample(const DecodedSample& s);
    // The picture's own record, wherever it waits: 1 delivered, 0 no record of that stamp,
    // -1 failed.
    int MatchOwnRecord(const DecodedSample& s);
    // Delivers the records without data at the front of the list; false on failure.
    bool DeliverLeadingGaps();
    bool DeliverRecord(const FrameParam& p, const DecodedSample* s, const char* site);
    // Takes every picture the decoder has ready to OnDecodedSample (codec lock held).
    bool CollectPictures();

    CVidFormat m_format;
    std::string m_path;
    bool m_built = false;
    std::mutex m_codecLock;
    CAvVideoDecoder m_dec;
    std::vector<uint8_t> m_picture;
    mutable std::mutex m_listLock;
    std::deque<FrameParam> m_list;
    int64_t m_frameCounter = 0;
    std::atomic<bool> m_flushing {false};
    std::atomic<bool> m_sampleFailed {false};
};
