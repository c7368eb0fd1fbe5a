#include "AudioCodec.h"
#include "ImaAdpcm.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace hvk::platform {

namespace {

// The libraries' own messages would go to standard error; failures reach the callers as
// result codes instead.
[[maybe_unused]] const bool g_quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
}();

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagMp3 = 0x55;
constexpr size_t kHead = 18;
constexpr uint16_t kMaxChannels = 8;
constexpr uint32_t kMaxRate = 768000;

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A format read from its packed bytes.
struct Fmt {
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0, avgBytes = 0;
    std::vector<uint8_t> extra;
    bool IsPcm() const { return tag == kTagPcm; }
};

uint32_t Parse(const uint8_t* p, size_t len, Fmt& f)
{
    if (!p || len < 16)
        return kCodecInvalParam;
    f.tag = Le16(p);
    f.channels = Le16(p + 2);
    f.rate = Le32(p + 4);
    f.avgBytes = Le32(p + 8);
    f.blockAlign = Le16(p + 12);
    f.bits = Le16(p + 14);
    f.extra.clear();
    if (f.tag != kTagPcm) {
        if (len < kHead)
            return kCodecInvalParam;
        const size_t cb = Le16(p + 16);
        // The extra size may not reach beyond the record.
        if (len < kHead + cb)
            return kCodecInvalParam;
        f.extra.assign(p + kHead, p + kHead + cb);
    }
    if (f.channels == 0 || f.channels > kMaxChannels || f.rate == 0 || f.rate > kMaxRate)
        return kCodecNotPossible;
    return kCodecOk;
}

std::vector<uint8_t> PackPcm(uint32_t rate, uint16_t channels, uint16_t bits)
{
    std::vector<uint8_t> b(kHead, 0);
    const uint16_t align = uint16_t(channels * (bits / 8));
    Put16(&b[0], kTagPcm);
    Put16(&b[2], channels);
    Put32(&b[4], rate);
    Put32(&b[8], rate * align);
    Put16(&b[12], align);
    Put16(&b[14], bits);
    return b;
}

AVCodecID PcmCodecId(uint16_t tag, uint16_t bits)
{
    if (tag == kTagPcm) {
        switch (bits) {
        case 8: return AV_CODEC_ID_PCM_U8;
        case 16: return AV_CODEC_ID_PCM_S16LE;
        case 24: return AV_CODEC_ID_PCM_S24LE;
        case 32: return AV_CODEC_ID_PCM_S32LE;
        }
        return AV_CODEC_ID_NONE;
    }
    if (bits == 64)
        return AV_CODEC_ID_PCM_F64LE;
    return bits == 32 ? AV_CODEC_ID_PCM_F32LE : AV_CODEC_ID_NONE;
}

// The codec of a tag, through libavformat's table of RIFF tags.
AVCodecID CodecIdOf(uint16_t tag, uint16_t bits)
{
    if (tag == kTagPcm || tag == kTagFloat)
        return PcmCodecId(tag, bits);
    const AVCodecTag* tables[] = {avformat_get_riff_audio_tags(), nullptr};
    return av_codec_get_id(tables, tag);
}

AVCodecID CodecIdOfTag(uint16_t tag)
{
    return CodecIdOf(tag, tag == kTagPcm ? 16 : 32);
}

// PCM-like codecs take any whole number of sample frames per packet.
bool IsSampleCodec(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_ALAW:
    case AV_CODEC_ID_PCM_MULAW: return true;
    default: return false;
    }
}

struct CtxFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CtxPtr = std::unique_ptr<AVCodecContext, CtxFree>;

bool IsPlayTarget(const Fmt& t)
{
    return t.IsPcm() && (t.bits == 8 || t.bits == 16) && t.blockAlign == t.channels * (t.bits / 8);
}

} // namespace

bool AudioCodecCanDecode(uint16_t tag)
{
    if (tag == kTagPcm)
        return true;
    const AVCodecID id = CodecIdOfTag(tag);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

bool AudioCodecCanEncode(uint16_t tag)
{
    if (tag == kTagPcm)
        return true;
    const AVCodecID id = CodecIdOfTag(tag);
    return id != AV_CODEC_ID_NONE && avcodec_find_encoder(id) != nullptr;
}

bool AudioCodecName(uint16_t tag, bool longName, std::string& out)
{
    out.clear();
    const AVCodecID id = CodecIdOfTag(tag);
    if (id == AV_CODEC_ID_NONE)
        return false;
    const AVCodec* c = avcodec_find_decoder(id);
    if (!c)
        c = avcodec_find_encoder(id);
    if (!c)
        return false;
    out = longName && c->long_name ? c->long_name : c->name;
    return true;
}

uint32_t AudioCodecSuggestPcm(const uint8_t* fmt, size_t len, std::vector<uint8_t>& pcm)
{
    pcm.clear();
    Fmt f;
    if (const uint32_t r = Parse(fmt, len, f))
        return r;
    if (!f.IsPcm() && !AudioCodecCanDecode(f.tag) && !AudioCodecCanEncode(f.tag))
        return kCodecNotEnabled;
    pcm = PackPcm(f.rate, f.channels, f.IsPcm() && f.bits == 8 ? 8 : 16);
    return kCodecOk;
}

uint32_t AudioCodecQuery(const uint8_t* src, size_t srcLen, const uint8_t* dst, size_t dstLen)
{
    Fmt s, d;
    if (const uint32_t r = Parse(src, srcLen, s))
        return r;
    if (const uint32_t r = Parse(dst, dstLen, d))
        return r;
    if (s.IsPcm() && !d.IsPcm()) {
        // Encoding: the rate and channels stay, the encoder must exist.
        if (!AudioCodecCanEncode(d.tag))
            return kCodecNotEnabled;
        return s.rate == d.rate && s.channels == d.channels ? kCodecOk : kCodecNotPossible;
    }
    if (!d.IsPcm())
        return kCodecNotPossible;
    AudioCodecStream probe;
    return probe.Open(src, srcLen, dst, dstLen);
}

uint32_t AudioCodecEncoderFormat(
    uint16_t tag, uint32_t rate, uint16_t channels, uint32_t bitRate, std::vector<uint8_t>& fmt)
{
    fmt.clear();
    if (tag == kTagPcm || tag == kTagMp3 || channels == 0 || channels > kMaxChannels || rate == 0 || rate > kMaxRate)
        return kCodecNotPossible;
    const AVCodecID id = CodecIdOfTag(tag);
    const AVCodec* enc = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    if (!enc)
        return kCodecNotEnabled;
    CtxPtr ctx(avcodec_alloc_context3(enc));
    if (!ctx)
        return kCodecNotPossible;
    ctx->sample_rate = int(rate);
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_fmt = enc->sample_fmts ? enc->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    ctx->bit_rate = bitRate;
    if (avcodec_open2(ctx.get(), enc, nullptr) < 0)
        return kCodecNotPossible;
    const uint32_t align = ctx->block_align > 0 ? uint32_t(ctx->block_align) : channels;
    uint32_t avg = ctx->bit_rate > 0 ? uint32_t(ctx->bit_rate / 8) : 0;
    if (ctx->frame_size > 0 && ctx->block_align > 0)
        avg = uint32_t(uint64_t(align) * rate / uint32_t(ctx->frame_size));
    if (avg == 0)
        avg = rate * align;
    const size_t cb = ctx->extradata_size > 0 ? size_t(ctx->extradata_size) : 0;
    fmt.assign(kHead + cb, 0);
    Put16(&fmt[0], tag);
    Put16(&fmt[2], channels);
    Put32(&fmt[4], rate);
    Put32(&fmt[8], avg);
    Put16(&fmt[12], align);
    Put16(&fmt[14], ctx->bits_per_coded_sample > 0 ? uint32_t(ctx->bits_per_coded_sample) : 0);
    Put16(&fmt[16], uint32_t(cb));
    if (cb)
        std::memcpy(&fmt[kHead], ctx->extradata, cb);
    return kCodecOk;
}

uint32_t AudioCodecMp3BestBitRate(uint32_t rate, uint16_t channels)
{
    const AVCodec* enc = avcodec_find_encoder_by_name("libmp3lame");
    if (!enc)
        return 0;
    static const uint32_t kRates[] = {320, 256, 224, 192, 160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16, 8};
    for (uint32_t kbps : kRates) {
        CtxPtr ctx(avcodec_alloc_context3(enc));
        if (!ctx)
            return 0;
        ctx->sample_rate = int(rate);
        av_channel_layout_default(&ctx->ch_layout, channels);
        ctx->sample_fmt = enc->sample_fmts ? enc->sample_fmts[0] : AV_SAMPLE_FMT_S16P;
        ctx->bit_rate = int64_t(kbps) * 1000;
        // The encoder settles on the nearest rate it has: only an exact one counts.
        if (avcodec_open2(ctx.get(), enc, nullptr) >= 0 && ctx->bit_rate == int64_t(kbps) * 1000)
            return kbps;
    }
    return 0;
}

// ---- the conversion stream ----------------------------------------------------------------

struct AudioCodecStream::Impl {
    Fmt src, dst;
    AVCodecID id = AV_CODEC_ID_NONE;
    CtxPtr dec;
    AVCodecParserContext* parser = nullptr;
    SwrContext* swr = nullptr;
    // What the resampler was made for.
    int swrFormat = -1, swrRate = 0, swrChannels = 0;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    uint32_t srcAlign = 1;
    bool blocksStandAlone = false; // each block decodes without the ones before it
    bool ownIma = false;           // 4-bit IMA ADPCM goes to the decoder of our own
    std::vector<int16_t> ima;      // its samples of one block
    std::vector<uint8_t> padded;   // the parser's input

    ~Impl()
    {
        if (parser)
            av_parser_close(parser);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }

    AVSampleFormat OutFormat() const { return dst.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16; }

    // A resampler from samples of the format, rate and channel count to the target.
    bool MakeResampler(int format, int rate, int channels)
    {
        swr_free(&swr);
        AVChannelLayout in {}, out {};
        av_channel_layout_default(&in, channels);
        av_channel_layout_default(&out, dst.channels);
        const int r = swr_alloc_set_opts2(
            &swr, &out, OutFormat(), int(dst.rate), &in, AVSampleFormat(format), rate, 0, nullptr);
        const int inCh = in.nb_channels, outCh = out.nb_channels;
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || !swr)
            return false;
        if (inCh != outCh) {
            // Channels are copied round, or averaged down, never weighted by speaker position.
            std::vector<double> matrix(size_t(outCh) * size_t(inCh), 0.0);
            for (int o = 0; o < outCh; ++o)
                for (int i = 0; i < inCh; ++i)
                    matrix[size_t(o * inCh + i)]
                        = outCh < inCh ? (i % outCh == o ? double(outCh) / inCh : 0.0) : (o % inCh == i ? 1.0 : 0.0);
            if (swr_set_matrix(swr, matrix.data(), inCh) < 0)
                return false;
        }
        if (swr_init(swr) < 0)
            return false;
        swrFormat = format;
        swrRate = rate;
        swrChannels = channels;
        return true;
    }

    void Resample(const uint8_t* const* data, int samples, std::vector<uint8_t>& out)
    {
        if (!swr)
            return;
        const int room = swr_get_out_samples(swr, samples);
        if (room <= 0)
            return;
        const size_t frameBytes = size_t(dst.channels) * (dst.bits / 8);
        const size_t at = out.size();
        out.resize(at + size_t(room) * frameBytes);
        uint8_t* planes[1] = {out.data() + at};
        const int got = swr_convert(swr, planes, room, const_cast<const uint8_t**>(data), samples);
        out.resize(at + (got > 0 ? size_t(got) : 0) * frameBytes);
    }

    // Decoded samples already in the wanted format (16-bit interleaved at the wanted rate and
    // channel count; planar is the same for one channel) are taken as they are.
    bool IsWanted(int format, int rate, int channels) const
    {
        return dst.bits == 16 && channels == dst.channels && rate == int(dst.rate)
            && (format == AV_SAMPLE_FMT_S16 || (format == AV_SAMPLE_FMT_S16P && channels == 1));
    }

    // Decoded samples (planes of the format) appended to out in the target format.
    void Emit(const uint8_t* const* data, int samples, int format, int rate, int channels, std::vector<uint8_t>& out)
    {
        if (samples <= 0 || rate <= 0 || channels <= 0)
            return;
        if (IsWanted(format, rate, channels)) {
            Drain(out); // what a resampler still holds comes first
            swr_free(&swr);
            out.insert(out.end(), data[0], data[0] + size_t(samples) * size_t(channels) * 2);
            return;
        }
        if (!swr || format != swrFormat || rate != swrRate || channels != swrChannels) {
            Drain(out);
            if (!MakeResampler(format, rate, channels))
                swr_free(&swr);
        }
        Resample(data, samples, out);
    }

    // The frames the decoder has ready, appended to out; returns how many had samples.
    size_t TakeFrames(std::vector<uint8_t>& out)
    {
        size_t frames = 0;
        while (avcodec_receive_frame(dec.get(), frame) >= 0) {
            const AVFrame* f = frame;
            frames += f->nb_samples > 0;
            Emit(f->extended_data, f->nb_samples, f->format, f->sample_rate, f->ch_layout.nb_channels, out);
            av_frame_unref(frame);
        }
        return frames;
    }

    void Drain(std::vector<uint8_t>& out)
    {
        if (swr)
            Resample(nullptr, 0, out);
    }

    // A packet the decoder refuses is damaged input: it is dropped, the stream goes on.
    // Returns the frames it gave.
    size_t Decode(const uint8_t* data, size_t len, std::vector<uint8_t>& out)
    {
        if (ownIma)
            return DecodeIma(data, len, out);
        if (av_new_packet(pkt, int(len)) < 0)
            return 0;
        std::memcpy(pkt->data, data, len);
        size_t frames = 0;
        if (avcodec_send_packet(dec.get(), pkt) >= 0)
            frames = TakeFrames(out);
        av_packet_unref(pkt);
        return frames;
    }

    // One IMA ADPCM block, read no further than its block align (as libavcodec reads one).
    // Returns 1 when it gave samples, 0 when it was refused.
    size_t DecodeIma(const uint8_t* data, size_t len, std::vector<uint8_t>& out)
    {
        const size_t n = std::min<size_t>(len, srcAlign);
        const size_t frames = ImaAdpcm::BlockFrames(n, src.channels);
        ima.resize(frames * src.channels);
        if (frames == 0 || !ImaAdpcm::DecodeBlock(data, n, src.channels, ima.data()))
            return 0;
        const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(ima.data())};
        Emit(planes, int(frames), AV_SAMPLE_FMT_S16, int(src.rate), src.channels, out);
        return 1;
    }

    // Whole blocks of a block codec. Codecs whose blocks stand alone take a run of them in one
    // packet (libavcodec steps through it block by block, a frame each): one packet, one copy
    // and one call instead of one for each block. When a block of the run is refused, the
    // decoder drops the rest of the packet: the run is then decoded again block by block, so
    // that only the damaged block goes, as it would alone. Our own IMA ADPCM decoder takes
    // the blocks one by one.
    void DecodeBlocks(const uint8_t* in, size_t whole, size_t align, std::vector<uint8_t>& out)
    {
        if (blocksStandAlone && !ownIma && whole > align) {
            const size_t at = out.size();
            if (Decode(in, whole, out) == whole / align)
                return;
            out.resize(at);
            avcodec_flush_buffers(dec.get());
        }
        for (size_t b = 0; b < whole; b += align)
            Decode(in + b, align, out);
    }

    void Finish(std::vector<uint8_t>& out)
    {
        if (avcodec_send_packet(dec.get(), nullptr) >= 0)
            TakeFrames(out);
        Drain(out);
        // Ready for data after the end, as a stream reopened would be.
        avcodec_flush_buffers(dec.get());
    }
};

AudioCodecStream::AudioCodecStream() = default;
AudioCodecStream::~AudioCodecStream() = default;

uint32_t AudioCodecStream::Open(const uint8_t* src, size_t srcLen, const uint8_t* dst, size_t dstLen)
{
    Close();
    auto impl = std::make_unique<Impl>();
    if (const uint32_t r = Parse(src, srcLen, impl->src))
        return r;
    if (const uint32_t r = Parse(dst, dstLen, impl->dst))
        return r;
    if (!IsPlayTarget(impl->dst))
        return kCodecNotPossible;
    const Fmt& s = impl->src;
    impl->id = CodecIdOf(s.tag, s.bits);
    if (impl->id == AV_CODEC_ID_NONE)
        return s.IsPcm() || s.tag == kTagFloat ? kCodecNotPossible : kCodecNotEnabled;
    const AVCodec* codec = avcodec_find_decoder(impl->id);
    if (!codec)
        return kCodecNotEnabled;
    impl->dec.reset(avcodec_alloc_context3(codec));
    impl->frame = av_frame_alloc();
    impl->pkt = av_packet_alloc();
    if (!impl->dec || !impl->frame || !impl->pkt)
        return kCodecNotPossible;
    AVCodecContext* c = impl->dec.get();
    c->sample_rate = int(s.rate);
    av_channel_layout_default(&c->ch_layout, s.channels);
    c->block_align = s.blockAlign;
    c->bit_rate = int64_t(s.avgBytes) * 8;
    c->bits_per_coded_sample = s.bits;
    if (!s.extra.empty()) {
        c->extradata = static_cast<uint8_t*>(av_mallocz(s.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata)
            return kCodecNotPossible;
        std::memcpy(c->extradata, s.extra.data(), s.extra.size());
        c->extradata_size = int(s.extra.size());
    }
    if (avcodec_open2(c, codec, nullptr) < 0)
        return kCodecNotPossible;
    if (impl->id == AV_CODEC_ID_MP3) {
        impl->parser = av_parser_init(impl->id);
        if (!impl->parser)
            return kCodecNotPossible;
        impl->srcAlign = 1;
    } else if (IsSampleCodec(impl->id)) {
        const uint32_t frameBytes = uint32_t(s.channels) * std::max<uint32_t>(1, uint32_t(s.bits + 7) / 8);
        const uint32_t sampleBytes
            = impl->id == AV_CODEC_ID_PCM_ALAW || impl->id == AV_CODEC_ID_PCM_MULAW ? s.channels : frameBytes;
        impl->srcAlign = sampleBytes;
    } else {
        // Block codecs decode one block per packet.
        if (s.blockAlign == 0)
            return kCodecNotPossible;
        impl->srcAlign = s.blockAlign;
        // IMA and Microsoft ADPCM blocks carry their predictor state in their headers.
        impl->blocksStandAlone = impl->id == AV_CODEC_ID_ADPCM_IMA_WAV || impl->id == AV_CODEC_ID_ADPCM_MS;
        impl->ownIma = impl->id == AV_CODEC_ID_ADPCM_IMA_WAV && s.bits == 4;
    }
    m = std::move(impl);
    return kCodecOk;
}

void AudioCodecStream::Close()
{
    m.reset();
}

bool AudioCodecStream::IsOpen() const
{
    return m != nullptr;
}

uint32_t AudioCodecStream::SourceBlockAlign() const
{
    return m ? m->srcAlign : 0;
}

void AudioCodecStream::Reset()
{
    if (!m)
        return;
    avcodec_flush_buffers(m->dec.get());
    if (m->parser) {
        av_parser_close(m->parser);
        m->parser = av_parser_init(m->id);
    }
    swr_free(&m->swr);
    m->swrFormat = -1;
}

uint32_t AudioCodecStream::Convert(
    const uint8_t* in, size_t len, unsigned flags, std::vector<uint8_t>& out, size_t& consumed)
{
    consumed = 0;
    if (!m)
        return kCodecInvalParam;
    if (!in)
        len = 0;
    if (m->parser) {
        // The parser keeps a partial frame itself; everything given is taken.
        while (consumed < len || (flags & kConvEnd)) {
            uint8_t* frameData = nullptr;
            int frameSize = 0;
            const size_t rest = len - consumed;
            const int step = int(std::min<size_t>(rest, 1 << 20));
            // The parser reads ahead of its input: it gets a copy with the padding it wants.
            m->padded.assign(size_t(step) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            if (step)
                std::memcpy(m->padded.data(), in + consumed, size_t(step));
            const int used = av_parser_parse2(m->parser, m->dec.get(), &frameData, &frameSize,
                step ? m->padded.data() : nullptr, step, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0)
                break;
            consumed += size_t(used);
            if (frameSize > 0)
                m->Decode(frameData, size_t(frameSize), out);
            if (frameSize <= 0 && (rest == 0 || used == 0))
                break; // the parser is drained, or takes nothing more
        }
    } else {
        const size_t align = m->srcAlign;
        const size_t whole = len / align * align;
        const bool sampleCodec = IsSampleCodec(m->id);
        if (sampleCodec) {
            if (whole)
                m->Decode(in, whole, out);
        } else {
            m->DecodeBlocks(in, whole, align, out);
        }
        consumed = whole;
        if (!(flags & kConvBlockAlign) && whole < len) {
            // A partial block at the end: a block codec may still decode what it holds; a
            // partial sample frame is dropped.
            if (!sampleCodec)
                m->Decode(in + whole, len - whole, out);
            consumed = len;
        }
    }
    if (flags & kConvEnd)
        m->Finish(out);
    return kCodecOk;
}

size_t AudioCodecStream::TargetSizeFor(size_t srcLen) const
{
    if (!m)
        return 0;
    const Fmt& s = m->src;
    const Fmt& d = m->dst;
    const uint64_t srcAvg = s.avgBytes ? s.avgBytes : uint64_t(s.rate) * s.channels * 2;
    const uint64_t dstAvg = d.avgBytes ? d.avgBytes : uint64_t(d.rate) * d.blockAlign;
    // The rate ratio, plus a decoder frame and the resampler's delay of slack.
    const uint64_t slack = (4608 * uint64_t(d.rate) / s.rate + 64) * d.blockAlign;
    return size_t((uint64_t(srcLen) * dstAvg + srcAvg - 1) / srcAvg + slack);
}

// ---- the encoder ---------------------------------------------------------------------

struct AudioCodecEncoder::Impl {
    CtxPtr enc;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    uint16_t channels = 1;
    std::vector<uint8_t> pending; // PCM short of a whole encoder frame
    ~Impl()
    {
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    uint32_t Drain(std::vector<uint8_t>& out)
    {
        while (true) {
            const int r = avcodec_receive_packet(enc.get(), pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return kCodecOk;
            if (r < 0)
                return kCodecNotPossible;
            out.insert(out.end(), pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    }
    // One frame of n samples per channel from interleaved 16-bit samples.
    uint32_t Send(const int16_t* s, int n, std::vector<uint8_t>& out)
    {
        // An unreferenced frame has forgotten its layout: it is given again for every frame.
        frame->nb_samples = n;
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
            return kCodecNotPossible;
        for (int c = 0; c < channels; ++c) {
            auto* d = reinterpret_cast<int16_t*>(frame->data[c]);
            for (int i = 0; i < n; ++i)
                d[i] = s[size_t(i) * channels + size_t(c)];
        }
        const int r = avcodec_send_frame(enc.get(), frame);
        av_frame_unref(frame);
        return r < 0 ? kCodecNotPossible : Drain(out);
    }
};

AudioCodecEncoder::AudioCodecEncoder() = default;
AudioCodecEncoder::~AudioCodecEncoder() = default;

uint32_t AudioCodecEncoder::Open(const uint8_t* src, size_t srcLen, const uint8_t* dst, size_t dstLen)
{
    m.reset();
    Fmt s, d;
    if (const uint32_t r = Parse(src, srcLen, s))
        return r;
    if (const uint32_t r = Parse(dst, dstLen, d))
        return r;
    if (!s.IsPcm() || s.bits != 16 || s.rate != d.rate || s.channels != d.channels || d.tag != kTagMp3)
        return kCodecNotPossible;
    const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
    if (!codec)
        return kCodecNotEnabled;
    auto impl = std::make_unique<Impl>();
    impl->enc.reset(avcodec_alloc_context3(codec));
    impl->frame = av_frame_alloc();
    impl->pkt = av_packet_alloc();
    if (!impl->enc || !impl->frame || !impl->pkt)
        return kCodecNotPossible;
    AVCodecContext* c = impl->enc.get();
    c->sample_rate = int(d.rate);
    av_channel_layout_default(&c->ch_layout, d.channels);
    c->sample_fmt = AV_SAMPLE_FMT_S16P;
    c->bit_rate = int64_t(d.avgBytes) * 8;
    if (avcodec_open2(c, codec, nullptr) < 0)
        return kCodecNotPossible;
    impl->channels = d.channels;
    m = std::move(impl);
    return kCodecOk;
}

uint32_t AudioCodecEncoder::Encode(const uint8_t* pcm, size_t len, bool end, std::vector<uint8_t>& out)
{
    if (!m)
        return kCodecInvalParam;
    if (pcm && len)
        m->pending.insert(m->pending.end(), pcm, pcm + len);
    const size_t frameBytes = size_t(m->enc->frame_size > 0 ? m->enc->frame_size : 1152) * m->channels * 2;
    size_t at = 0;
    while (m->pending.size() - at >= frameBytes) {
        std::vector<int16_t> s(frameBytes / 2);
        std::memcpy(s.data(), m->pending.data() + at, frameBytes);
        if (const uint32_t r = m->Send(s.data(), int(frameBytes / 2 / m->channels), out))
            return r;
        at += frameBytes;
    }
    m->pending.erase(m->pending.begin(), m->pending.begin() + long(at));
    if (!end)
        return kCodecOk;
    const size_t rest = m->pending.size() / (2 * m->channels);
    if (rest) {
        std::vector<int16_t> s(rest * m->channels);
        std::memcpy(s.data(), m->pending.data(), s.size() * 2);
        if (const uint32_t r = m->Send(s.data(), int(rest), out))
            return r;
    }
    m->pending.clear();
    if (avcodec_send_frame(m->enc.get(), nullptr) < 0)
        return kCodecNotPossible;
    return m->Drain(out);
}

} // namespace hvk::platform
