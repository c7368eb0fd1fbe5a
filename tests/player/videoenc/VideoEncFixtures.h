// Fixtures of the video encoding tests: test pictures, a scratch folder, commands run with
// their output, a decode through libavcodec and the PSNR of two pictures.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace vefx {

using Bytes = std::vector<uint8_t>;

// Owns a folder under /tmp for as long as the object lives. Files made in it vanish with the
// object, so it must outlive their last use.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string t = "/tmp/hvk_videoenc_XXXXXX";
        // mkdtemp replaces the six X in place and so needs a writable buffer. A failure throws,
        // and as the constructor has not finished, no removal runs.
        if (!mkdtemp(t.data()))
            throw std::runtime_error("mkdtemp");
        m_path = t;
    }
    ~ScratchDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Returns what the command writes to standard output, or an empty string if it cannot be started.
// The exit status is dropped, so a failed command shows only in its missing output.
inline std::string Capture(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline void WriteAll(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A file that cannot be opened gives an empty result.
inline Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Rows of a 24-bit bitmap are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and
// gets 16.
inline size_t Stride24(int w)
{
    return (size_t(w) * 3 + 3) & ~size_t(3);
}

// A smooth picture with some detail that moves with n: bottom-up BGR24 rows.
inline Bytes Rgb24Picture(int w, int h, int n)
{
    Bytes p(Stride24(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p[size_t(y) * Stride24(w) + size_t(x) * 3];
            // Blue and green stay between 28 and 228, so no pixel is black. The resampler tests
            // rely on this to tell picture from border.
            q[0] = uint8_t(128 + 100 * std::sin((x + 2 * n) * 0.07));
            q[1] = uint8_t(128 + 100 * std::cos((y + n) * 0.05));
            // The lower bound of 1 avoids a division by zero for a picture one pixel wide.
            q[2] = uint8_t((x * 255) / std::max(1, w - 1));
        }
    return p;
}

// A moving gradient with fine noise, as top-down YUY2.
inline Bytes Yuy2Picture(int w, int h, int n)
{
    Bytes p(size_t(w) * 2 * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p[(size_t(y) * size_t(w) + size_t(x)) * 2];
            // The noise depends only on x, y and n, so the same frame number gives the same
            // picture in every run. Unsigned arithmetic wraps without harm.
            const uint32_t noise = (uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(n) * 83492791u) % 48;
            // The largest value is 16 + 147 + 47 = 210, so the byte cannot overflow.
            q[0] = uint8_t(16 + (150 * ((x + y + 3 * n) % 64)) / 64 + noise);
            // Even pixels carry U and odd ones V, so the width should be even.
            q[1] = uint8_t(x % 2 == 0 ? 128 + (y % 32) : 128 - (x % 32));
        }
    return p;
}

// Decodes one compressed frame; true when the decoder gives a picture for it.
inline bool DecodesToPicture(AVCodecID id, uint32_t tag, const uint8_t* data, size_t size, int w, int h)
{
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    bool ok = false;
    if (ctx && pkt && f) {
        ctx->width = w;
        ctx->height = h;
        ctx->codec_tag = tag;
        if (avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(pkt, int(size)) == 0) {
            std::copy(data, data + size, pkt->data);
            // The null packet flushes the decoder, which may otherwise keep the only picture back.
            ok = avcodec_send_packet(ctx, pkt) == 0 && avcodec_send_packet(ctx, nullptr) == 0
                && avcodec_receive_frame(ctx, f) == 0 && f->width == w && f->height == h;
        }
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return ok;
}

// Different sizes or empty input count as 0 dB, so a check for a minimum fails on them. Equal
// pictures give 99 instead of a division by zero. If all bytes differ by 1, the result is about
// 48.1 dB.
inline double Psnr(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    const double mse = se / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The rows of a bottom-up BGR24 picture in top-down order without padding (ffmpeg's bgr24).
inline Bytes ToTopDownPacked(const Bytes& p, int w, int h)
{
    Bytes out;
    out.reserve(size_t(w) * 3 * size_t(h));
    for (int y = h - 1; y >= 0; --y)
        out.insert(out.end(), p.begin() + long(size_t(y) * Stride24(w)),
            p.begin() + long(size_t(y) * Stride24(w) + size_t(w) * 3));
    return out;
}

} // namespace vefx
