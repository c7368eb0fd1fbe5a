/*
 * Two command bodies that work on files of raw 24-bit frames: one resamples frames and encodes
 * them into a bare stream, the other composes several inputs into one picture. The files hold rows
 * top-down without padding, while the mixers take and give bottom-up pictures with padded rows, so
 * the helpers convert between the two. Both commands run one frame at a time until an input has no
 * complete frame left. They return 0 when done, 1 on a failure and 2 for wrong arguments, which
 * makes the caller print its usage.
 */
#include "VideoEncCmd.h"

#include "ExpMosaicMix.h"
#include "ExpPiPMix.h"
#include "ExpVideoFrameSteps.h"
#include "PixConv.h"
#include "VidMTEncH264.h"
#include "VidVCMEnc.h"
#include "VideoResampler.h"

#include "ErrDescr.h"
#include "MessError.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool ParseSize(const char* text, int& w, int& h)
{
    // The limit also keeps frame sizes within 32 bits: 8192 x 8192 at three bytes a pixel is
    // 201326592 bytes.
    return std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 8192 && h <= 8192;
}

size_t Stride24(int w)
{
    // Rounds the row up to a multiple of four: width 5 needs 15 bytes and gets 16, width 4 needs
    // 12 and stays at 12.
    return (size_t(w) * 3 + 3) & ~size_t(3);
}

// Frames of ffmpeg's rawvideo bgr24: top-down rows without padding.
class RawFrames {
public:
    RawFrames(const char* path, int w, int h) : m_in(path, std::ios::binary), m_w(w), m_h(h) { }
    bool IsOpen() const { return bool(m_in); }
    // The next frame as a top-down bitmap (rows padded to four bytes).
    bool Next(Bytes& frame)
    {
        std::vector<char> row(size_t(m_w) * 3);
        frame.assign(Stride24(m_w) * size_t(m_h), 0);
        for (int y = 0; y < m_h; ++y) {
            // A file that stops in the middle of a frame ends here just as a complete one does, so
            // a partial last frame is dropped and not reported.
            if (!m_in.read(row.data(), std::streamsize(row.size())))
                return false;
            std::memcpy(&frame[size_t(y) * Stride24(m_w)], row.data(), row.size());
        }
        return true;
    }

private:
    std::ifstream m_in;
    int m_w, m_h;
};

// Writes a bottom-up picture as rawvideo bgr24.
void WriteRaw(std::ofstream& out, const uint8_t* pic, int w, int h)
{
    // The bottom row is stored first, so the rows go out from the last to the first. Only the
    // pixels of each row are written, without its padding.
    for (int y = h - 1; y >= 0; --y)
        out.write(reinterpret_cast<const char*>(pic + size_t(y) * Stride24(w)), std::streamsize(size_t(w) * 3));
}

int Fail(CMessError& err)
{
    std::fprintf(stderr, "hvkmedia: %s\n", err.GetInfoText().c_str());
    return 1;
}

uint32_t FourCCOf(const std::string& s)
{
    uint32_t v = 0;
    // The first character lands in the lowest byte, and a short name is filled up with spaces:
    // "DIB" gives 0x20424944. The cast to uint8_t keeps a character above 127 from spreading its
    // sign into the higher bytes.
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(i < s.size() ? s[i] : ' ')) << (8 * i);
    return v;
}

} // namespace

int VideoEncodeCmd(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const std::string encoder = argv[0];
    int w = 0, h = 0;
    const int fps = std::atoi(argv[3]);
    if (!ParseSize(argv[2], w, h) || fps <= 0 || fps > 1000)
        return 2;
    int dw = w, dh = h;
    if (argc > 5 && !ParseSize(argv[5], dw, dh))
        return 2;
    const int keySec = argc > 6 ? std::atoi(argv[6]) : 1;
    const int quality = argc > 7 ? std::atoi(argv[7]) : 70;
    RawFrames in(argv[1], w, h);
    std::ofstream out(argv[4], std::ios::binary);
    if (!in.IsOpen() || !out) {
        std::fprintf(stderr, "hvkmedia: cannot open %s or %s\n", argv[1], argv[4]);
        return 1;
    }
    CMessError err;
    // Frames come in top-down; the resampler brings them to the output size, bottom-up.
    VideoResampler resampler;
    ErPr_ERR_DESCR d;
    // The negative height marks the source as top-down; the positive heights given for the output
    // make it bottom-up.
    if (!resampler.InitVideoResampler(
            nullptr, CBitmapInfo::Create(0, w, -h, 24), uint32_t(dw), uint32_t(dh), 0, false, &d)) {
        err.SetFromDescr("HVKMEDIAVENCRS1", &d);
        return Fail(err);
    }
    const BmiBytes rgb = CBitmapInfo::Create(0, dw, dh, 24);
    const CBitmapInfo::Header rgbHdr = CBitmapInfo::Read(rgb);
    CExpVideoFrameSteps steps(&err);
    CVidVCMEnc vcm(&err, 1);
    CVidMTEncH264 h264(&err, 1);
    CPixConv toYuy2;
    const bool isH264 = encoder == "h264";
    if (isH264) {
        // The H.264 encoder is set up with the YUY2 format that the converter derives from the
        // resampled one, so the converter must be initialised first and is then handed to the
        // steps together with the encoder.
        BmiBytes yuy2;
        if (!toYuy2.InitToYuy2(&rgbHdr, &yuy2))
            return 2;
        const CBitmapInfo::Header yh = CBitmapInfo::Read(yuy2);
        VidEncPrm prm;
        prm.quality = quality;
        prm.keySec = keySec;
        if (!h264.OpenMTLib() || !h264.InitMTEncH264(&yh, &prm, uint32_t(fps), true, nullptr) || !h264.StartEncode())
            return Fail(err);
        steps.SetEncoders(nullptr, &h264, &toYuy2);
    } else {
        const uint32_t handler = FourCCOf(encoder);
        BmiBytes outFmt;
        if (!vcm.OpenEncoder(handler)) {
            CVidVCMEnc::SetNotInstalledText(&err, handler);
            return Fail(err);
        }
        if (!vcm.GetOutFormat(rgb, outFmt) || !vcm.StartEncode(rgb, outFmt, uint32_t(keySec), quality))
            return Fail(err);
        steps.SetEncoders(&vcm, nullptr, nullptr);
    }
    Bytes frame;
    int frames = 0, keys = 0;
    auto write = [&](const uint8_t* data, uint32_t size, bool key) {
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        keys += key;
    };
    while (in.Next(frame)) {
        const uint8_t* p = frame.data();
        uint32_t size = uint32_t(frame.size());
        CMediaSampleData* sample = nullptr;
        if (!steps.ResampleVideoFrame(&resampler, p, size, &sample))
            return Fail(err);
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        bool key = false;
        // The frame's time in seconds comes from its number: frame 50 at 25 fps is at 2.0. Success
        // with a length of 0 means that no output is ready for this frame, which is not an error.
        const bool ok = steps.EncodeVideoFrame(p, size, false, double(frames) / fps, &data, &length, &key);
        if (ok && length)
            write(data, length, key);
        // Released only after the encoded data is written, and before the result is tested, so
        // that the failure path lets go of it too.
        sample->Release();
        if (!ok)
            return Fail(err);
        ++frames;
    }
    if (isH264) {
        // The frames the encoder held back.
        if (!h264.StopEncode())
            return Fail(err);
        // Runs only after StopEncode; a sample of length 0 marks the end.
        for (;;) {
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            bool key = false;
            if (!h264.GetSample(&data, &length, &key, nullptr))
                return Fail(err);
            if (!length)
                break;
            write(data, length, key);
        }
    }
    std::printf("%d frames, %d key frames, %dx%d\n", frames, keys, dw, dh);
    return out ? 0 : 1;
}

int VideoMixCmd(int argc, char** argv)
{
    if (argc < 1)
        return 2;
    const std::string kind = argv[0];
    struct Input {
        std::unique_ptr<RawFrames> frames;
        int w = 0, h = 0;
        Bytes bottomUp;
    };
    auto readInputs = [&](int from, std::vector<Input>& inputs) {
        // Inputs come as pairs of file and size, starting at the index where the chosen kind of
        // mix has its first pair.
        for (int i = from; i + 1 < argc; i += 2) {
            Input in;
            if (!ParseSize(argv[i + 1], in.w, in.h))
                return false;
            in.frames = std::make_unique<RawFrames>(argv[i], in.w, in.h);
            if (!in.frames->IsOpen())
                return false;
            inputs.push_back(std::move(in));
        }
        return !inputs.empty();
    };
    // The next frame of every input, turned bottom-up; false when one has ended.
    auto nextAll = [](std::vector<Input>& inputs) {
        Bytes top;
        for (Input& in : inputs) {
            // The shortest input ends the mix. Inputs earlier in the list have then already read
            // one frame further, which does no harm because the callers stop at once.
            if (!in.frames->Next(top))
                return false;
            in.bottomUp.assign(top.size(), 0);
            const size_t stride = Stride24(in.w);
            // Row 0 goes to row h - 1, and so on. Both sides have the same stride, so rows are
            // copied with their padding.
            for (int y = 0; y < in.h; ++y)
                std::memcpy(&in.bottomUp[size_t(in.h - 1 - y) * stride], &top[size_t(y) * stride], stride);
        }
        return true;
    };
    CMessError err;
    std::vector<Input> inputs;
    int frames = 0;
    if (kind == "mosaic" && argc >= 4) {
        if (!readInputs(2, inputs))
            return 2;
        std::ofstream out(argv[1], std::ios::binary);
        CExpMosaicMix mix(&err);
        std::vector<BmiBytes> infos;
        for (const Input& in : inputs)
            infos.push_back(CBitmapInfo::Create(0, in.w, in.h, 24));
        if (!mix.Init(int(inputs.size())) || !mix.Setup(infos))
            return Fail(err);
        // The mixer decides the size of the mosaic, so it can be read only after Setup.
        const CBitmapInfo::Header oh = CBitmapInfo::Read(mix.GetOutFormat());
        while (nextAll(inputs)) {
            std::vector<const uint8_t*> pics;
            // The pictures keep the order of the inputs, the same in which their formats went to
            // Setup.
            for (const Input& in : inputs)
                pics.push_back(in.bottomUp.data());
            mix.Compose(pics);
            WriteRaw(out, mix.GetPixels(), oh.biWidth, oh.biHeight);
            ++frames;
        }
        std::printf("%d frames, %dx%d\n", frames, oh.biWidth, oh.biHeight);
        return out ? 0 : 1;
    }
    // Eight arguments are the kind, position, size and output file, then two pairs of file and
    // size: the host first, the inset second.
    if (kind == "pip" && argc == 8) {
        if (!readInputs(4, inputs) || inputs.size() != 2)
            return 2;
        std::ofstream out(argv[3], std::ios::binary);
        CExpPiPMix mix(&err);
        if (!mix.Init(std::atoi(argv[1]), std::atoi(argv[2]))
            || !mix.Setup(CBitmapInfo::Create(0, inputs[0].w, inputs[0].h, 24),
                CBitmapInfo::Create(0, inputs[1].w, inputs[1].h, 24)))
            return Fail(err);
        while (nextAll(inputs)) {
            mix.Mix(inputs[0].bottomUp.data(), inputs[1].bottomUp.data());
            // The result has the size of the host picture.
            WriteRaw(out, mix.GetPixels(), inputs[0].w, inputs[0].h);
            ++frames;
        }
        const ExpRect& r = mix.GetPictureRect();
        std::printf("%d frames, %dx%d, inset (%d, %d)-(%d, %d)\n", frames, inputs[0].w, inputs[0].h, r.left, r.top,
            r.right, r.bottom);
        return out ? 0 : 1;
    }
    return 2;
}
