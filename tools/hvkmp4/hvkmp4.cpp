// hvkmp4: the player's MP4 layer from the command line.
//   hvkmp4 boxes FILE           the box tree, one box a line: depth, type, offset, size
//   hvkmp4 tracks FILE          per track: id, samples, chunks, sync samples, duration units
//   hvkmp4 prepare SRC DST [FLAGS]
//                               writes DST with "moov" in front (FLAGS as a number, 0x103
//                               unless given, as exports use) and prints the result name
//   hvkmp4 write DST [SECONDS]  writes DST through the media library's MP4 writer: a 440 Hz
//                               tone (AAC) and moving test frames encoded to H.264
//                               (320x240, 25 fps), 5 seconds unless given
//   hvkmp4 write DST --pcm RAW RATE CHANNELS
//                               the same with the 16-bit PCM of RAW (for example a
//                               recording's channel from hvkexport) in place of the tone,
//                               as long as that audio
// Exit status: 0 done (prepare: results 1 and 2), 1 refused or failed, 2 wrong use.
#include "FileBuf.h"
#include "FileMuPltf.h"
#include "MFWriter.h"
#include "MP4BStack.h"
#include "MP4TrackSum.h"
#include "PrepMP4forInet.h"
#include "StdClasses2.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Log lines of the preparation go to standard error.
class CStderrSink : public CReleaseModeDebug {
public:
    void Output(int32_t, const char* text) override { std::fprintf(stderr, "%s\n", text); }
};

int Report(const ErPr_ERR_DESCR& e)
{
    std::fprintf(stderr, "hvkmp4: %s(%s): %s (%s)\n", e.function, e.argument, e.sysText, e.codeText);
    return 1;
}

std::string TypeText(const CMP4::CBox& box)
{
    char text[256];
    box.Describe(text);
    const char* end = std::strchr(text, ']');
    return std::string(text + 1, end ? size_t(end - text - 1) : 0);
}

// A file opened for reading through a read window.
struct Input {
    bool Open(const char* name, ErPr_ERR_DESCR& e)
    {
        if (!file.Open(name, CFileMuPltf::kReadOnly, &e))
            return false;
        buf.Attach(&file, 256);
        return true;
    }
    CFileMuPltf file;
    CFileBuf buf;
};

int Boxes(const char* name)
{
    ErPr_ERR_DESCR e;
    Input in;
    if (!in.Open(name, e))
        return Report(e);
    CFileBuf& buf = in.buf;
    CMP4::CBStack walk;
    for (;;) {
        if (!walk.GetNextBoxInTree(&buf, &e))
            return Report(e);
        if (walk.level == 0)
            return 0;
        const CMP4::CBox& box = walk.entries[walk.level].box;
        std::printf("%*s%s offs %" PRIu64 " size %" PRIu64 " header %u\n", 2 * (walk.level - 1), "",
            TypeText(box).c_str(), box.start, box.size, box.headerSize);
    }
}

int Tracks(const char* name)
{
    ErPr_ERR_DESCR e;
    Input in;
    if (!in.Open(name, e))
        return Report(e);
    CMP4::CBStack st;
    CMP4::TrackSum t;
    for (uint32_t i = 1;; ++i) {
        switch (CMP4::ReadTrackSum(&in.buf, st, i, t, &e)) {
        case CMP4::TrackSumResult::Error: return Report(e);
        case CMP4::TrackSumResult::NoMore: return 0;
        case CMP4::TrackSumResult::Track: break;
        }
        std::printf("track %u id %u (found as %d) samples %u chunks %u%s%s sync %u%s duration %" PRIu64 "\n", i, t.id,
            t.foundAs, t.samples, t.chunks, *t.offsets ? " " : "", t.offsets, t.syncs, t.syncTable ? "" : " (all)",
            t.units);
    }
}

int Prepare(const char* src, const char* dst, uint32_t flags)
{
    CStderrSink sink;
    ErPr_ERR_DESCR e;
    const int r = CPrepMP4forInet::CopyFile(src, dst, flags, &sink, &e);
    std::printf("%s\n", CPrepMP4forInet::ResultName(r));
    if (r == CPrepMP4forInet::RC_Error)
        return Report(e);
    return r <= CPrepMP4forInet::RC_NoNeed ? 0 : 1;
}

// One YUY2 test frame: grey ramps and a bar that moves with the frame number.
void TestFrame(std::vector<uint8_t>& f, int w, int h, int n)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f.data() + (size_t(y) * w + x) * 2;
            p[0] = uint8_t(((x + 4 * n) / 16) % 4 == 0 ? 235 : 16 + (x + y) % 200);
            p[1] = 128;
        }
}

// The audio of one video frame: the caller's PCM, or a 440 Hz tone when there is none.
struct AudioSource {
    std::vector<uint8_t> pcm;
    int rate = 48000;
    int channels = 1;

    size_t FrameBytes(int fps) const { return size_t(rate / fps) * 2 * size_t(channels); }
    void Block(int n, int fps, std::vector<uint8_t>& out) const
    {
        out.assign(FrameBytes(fps), 0);
        const size_t at = size_t(n) * out.size();
        if (!pcm.empty()) {
            if (at < pcm.size())
                std::copy_n(pcm.begin() + std::ptrdiff_t(at), std::min(out.size(), pcm.size() - at), out.begin());
            return;
        }
        for (size_t i = 0; i < out.size() / 2; ++i) {
            const double t = double(size_t(n) * size_t(rate / fps) + i) / rate;
            const auto s = int16_t(std::lround(9830 * std::sin(2 * M_PI * 440 * t)));
            out[2 * i] = uint8_t(s);
            out[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
        }
    }
};

int Write(const char* dst, int seconds, const AudioSource& audio)
{
    constexpr int kW = 320, kH = 240, kFps = 25;
    CStderrSink sink;
    ErPr_ERR_DESCR e;
    CMFWriterOut out;
    out.fileName = dst;
    out.hasAudio = true;
    out.audioFormat = WFmtPcm(audio.channels, audio.rate, 16);
    out.hasVideo = true;
    out.videoFormat = {40, kW, kH, 1, 16, MakeFourCC('Y', 'U', 'Y', '2'), kW * kH * 2, 0, 0, 0, 0};
    out.frameRate = kFps;
    out.quality = 50;
    out.debugSink = &sink;
    MFWriter writer;
    if (!writer.InitMFWriter(out, &e))
        return Report(e);
    const size_t frames = audio.pcm.empty() ? size_t(seconds) * kFps
                                            : (audio.pcm.size() + audio.FrameBytes(kFps) - 1) / audio.FrameBytes(kFps);
    std::vector<uint8_t> frame(size_t(kW) * kH * 2), block;
    for (size_t n = 0; n < frames; ++n) {
        audio.Block(int(n), kFps, block);
        TestFrame(frame, kW, kH, int(n));
        if (!writer.WriteAudioData(block.data(), uint32_t(block.size()), 0, &e)
            || !writer.WriteVideoData(frame.data(), uint32_t(frame.size()), int64_t(n) * 10000000 / kFps, 0, &e))
            return Report(e);
    }
    if (!writer.Finalize(&e))
        return Report(e);
    std::printf("%s: %d video, %d audio samples\n", dst, writer.VideoSamples(), writer.AudioSamples());
    return 0;
}

int WriteCommand(int argc, char** argv)
{
    AudioSource audio;
    if (argc == 7 && std::strcmp(argv[3], "--pcm") == 0) {
        audio.rate = std::atoi(argv[5]);
        audio.channels = std::atoi(argv[6]);
        std::ifstream f(argv[4], std::ios::binary);
        audio.pcm.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        if (!f.good() && !f.eof()) {
            std::fprintf(stderr, "hvkmp4: cannot read %s\n", argv[4]);
            return 1;
        }
        if (audio.rate < 8000 || audio.rate > 192000 || audio.channels < 1 || audio.channels > 8 || audio.pcm.empty()) {
            std::fprintf(stderr, "hvkmp4: no PCM to write (rate 8000..192000, 1..8 channels, a non-empty file)\n");
            return 2;
        }
        return Write(argv[2], 0, audio);
    }
    return Write(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 5, audio);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "boxes") == 0)
        return Boxes(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "tracks") == 0)
        return Tracks(argv[2]);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "prepare") == 0)
        return Prepare(argv[2], argv[3], argc == 5 ? uint32_t(std::strtoul(argv[4], nullptr, 0)) : 0x103u);
    if ((argc == 3 || argc == 4 || argc == 7) && std::strcmp(argv[1], "write") == 0)
        return WriteCommand(argc, argv);
    std::fprintf(stderr,
        "usage: hvkmp4 boxes FILE | tracks FILE | prepare SRC DST [FLAGS] | write DST [SECONDS | --pcm RAW RATE "
        "CHANNELS]\n");
    return 2;
}
