// The decoder found from the stream's compression code alone, frame in, picture out, in the
// manner of the classic video codecs: one picture per frame into one output buffer, bottom-up
// RGB24. An uncompressed stream passes through (its frames marked as key frames).
#pragma once
#include "AvVideoDecoder.h"
#include "ErrDescr.h"
#include "VidDecBase.h"

#include <memory>
#include <optional>
#include <string>

class CVidVCMDec : public CVidDecBase {
public:
    // What the recording says of the stream itself (recordings of format 3.00 hand it on):
    // its compression, codec name and picture format (hdr.biSize 0: none).
    struct StreamPrm {
        uint32_t compression = 0;
        std::string codecName;
        CVidFormat picture;
    };

    // Without a codec text the compression code names the codec, or without a format the
    // stream parameters' codec name. The decoder keeps its own copy of the parameters.
    CVidVCMDec(CMessError* err, int streamId, const CVidFormat* format, const std::string& codecText,
        const StreamPrm* prm = nullptr);
    ~CVidVCMDec() override;

    void Prot(const std::string& text, int flags) override;

    // Finds and opens the decoder for the stream as a test; decoded (when given) receives the
    // picture format. Missing decoder: code 15 with the text naming the codec.
    virtual bool InitDecoder(CVidFormat* decoded);
    bool BeginDecompress(uint32_t* outSize);
    // False on a failure (recorded), and for a frame the codec refused as damaged data (not
    // recorded: the decode loop drops the frame).
    bool DecompressFrame(bool key, const uint8_t* data, uint32_t size, std::vector<uint8_t>& out, bool& got);
    void EndDecompress();
    const std::string& CodecName() const { return m_codecName; }
    // The copy of the stream parameters taken at construction, or null.
    const StreamPrm* GetStreamPrm() const { return m_prm ? &*m_prm : nullptr; }
    // Compression 0 in the stream format or in the stream parameters.
    bool IsUncompressed() const;

protected:
    bool IsPassThrough() const override { return IsUncompressed(); }
    void AdjustPassThrough(structVidFrame& f) override { f.bKey = 1; }
    bool BeginWork() override;
    bool SpecificStart() override { return true; }
    void SpecificFlush() override { DropInput(); }
    bool SpecificDecode(const structVidFrame& rec) override;
    void SpecificEnd(bool failed) override;

private:
    bool DecompressOpen(CAvVideoDecoder& dec, CVidFormat* decoded);

    CVidFormat m_format;
    std::optional<StreamPrm> m_prm;
    std::string m_codecName;
    std::unique_ptr<CAvVideoDecoder> m_dec; // the running decompression (worker only)
    std::vector<uint8_t> m_outBuf;
    std::optional<ErPr_ERR_DESCR> m_damaged; // the last frame was refused as damaged data
    uint32_t m_outSize = 0;
};
