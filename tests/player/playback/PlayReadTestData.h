// What the readers' tests share: a two-channel recording of 8 kHz 16-bit PCM written by the
// project's writer from given data, frames whose samples tell where they came from, the
// records that lie between them, and the sealed areas of a recording.
#pragma once
#include "PlayReadBwd.h"
#include "PlayTestUtil.h"
#include "CryptData.h"
#include "SealArea.h"
#include "VPlayProc.h"
#include "WorkKey.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace playtest {

constexpr uint32_t kFrames = 8000; // 1 s of two channels

// Frame i holds i on channel 1 and -i on channel 2.
inline std::vector<uint8_t> Frames(uint32_t from, uint32_t to)
{
    std::vector<uint8_t> b;
    for (uint32_t i = from; i < to; ++i) {
        const int16_t v[2] = {int16_t(i), int16_t(-int32_t(i))};
        const auto* p = reinterpret_cast<const uint8_t*>(v);
        b.insert(b.end(), p, p + 4);
    }
    return b;
}

// What channel 1 or 2 of Frames(from, to) holds.
inline std::vector<uint8_t> Chnl(uint32_t bit, uint32_t from, uint32_t to)
{
    const auto all = Frames(from, to);
    std::vector<uint8_t> c;
    for (size_t i = 0; i < all.size(); i += 4)
        c.insert(c.end(), all.begin() + long(i) + (bit == 1 ? 0 : 2), all.begin() + long(i) + (bit == 1 ? 2 : 4));
    return c;
}

inline std::vector<uint8_t> Attachment(uint64_t len)
{
    std::vector<uint8_t> r(size_t(std::max<uint64_t>(len, 16)), 0);
    std::memcpy(r.data(), "attx#bgn", 8);
    std::memcpy(r.data() + 8, &len, 8);
    return r;
}

// An attachment as the work file appends one: its total length and "attx#end" close it.
inline std::vector<uint8_t> AttachmentWithTrailer(uint64_t len)
{
    auto r = Attachment(len);
    std::memcpy(r.data() + len - 16, &len, 8);
    std::memcpy(r.data() + len - 8, "attx#end", 8);
    return r;
}

inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& what)
{
    to.insert(to.end(), what.begin(), what.end());
}

// What a stream's play slot was handed: each frame's bytes, time and key flag.
struct Shown {
    std::vector<uint8_t> data;
    double time;
    bool key;
};

struct FakeVideo : IVPlayVideo {
    std::vector<Shown> shown;
    bool refuse = false;
    int InitPlay(const VPlayBufPrm&) override { return 1; }
    void StopPlay() override { }
    void PauseDecoders(bool) override { }
    void PauseGraph(bool) override { }
    void Stop() override { }
    std::function<void(const VPlayFrame&)> onFrame; // called as each frame arrives
    bool DecodeFrame(const VPlayFrame& f) override
    {
        if (onFrame)
            onFrame(f);
        shown.push_back({std::vector<uint8_t>(f.pData, f.pData + f.nSize), f.dTime, f.bKey});
        return !refuse;
    }
};

// A frame record as the writer lays it out: tag, length, 4 bytes, descriptor length, the
// descriptor (key flag, sealed flag, stream, time offset), the picture's length, the picture,
// the closing tag.
inline std::vector<uint8_t> FrameRecord(const std::vector<uint8_t>& pic, bool key)
{
    std::vector<uint8_t> r;
    const auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            r.push_back(uint8_t(v >> (8 * i)));
    };
    r.insert(r.end(), {'c', 'a', 'd', 'r', '#', 'b', 'g', 'n'});
    put32(uint32_t(20 + 5 + 4 + pic.size() + 8));
    put32(0);
    put32(5);
    r.insert(r.end(), {uint8_t(key ? 1 : 0), 0, 0, 0, 0});
    put32(uint32_t(pic.size()));
    r.insert(r.end(), pic.begin(), pic.end());
    r.insert(r.end(), {'c', 'a', 'd', 'r', '#', 'e', 'n', 'd'});
    return r;
}

inline const std::string kContent = "PLAYKEY-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij";

struct TwoChnlRecording {
    std::string path = TempPath("rd");
    TwoChnlRecording(const std::vector<uint8_t>& data, bool protect, const HvkPtcList* ptc = nullptr)
    {
        // A part-time channel 2 is not one of the base channels.
        CHvkMeta meta = hvktest::PcmMeta(ptc ? 1 : 3);
        if (protect) {
            HvkCryptInfo info;
            CWorkKey::MakeBlock(kContent, "secret", "override", info);
            meta.SetCrypt(info);
        }
        WritePcmRecording(path, meta, uint64_t(kFrames) * 2, data, ptc);
    }
    ~TwoChnlRecording() { std::remove(path.c_str()); }
};

inline BookArea Area(uint64_t from, uint64_t to, int32_t state)
{
    BookArea a;
    a.SetBegin(from, from / 2, 0);
    a.SetEnd(to, to / 2, 0);
    a.State = state;
    return a;
}

// Frames 1000..2000 sealed as the writer of protected recordings seals: frame by frame.
inline std::vector<uint8_t> SealedFrames()
{
    auto data = Frames(0, kFrames);
    for (uint32_t i = 1000; i < 2000; ++i)
        CryptData_CryptOnceInPlace(kContent, data.data() + 4 * i, 4);
    return data;
}

// Channel 2 joins at a channel-set record after frame 1000 (channel 1 alone before it); the
// data and the part-time channel that go with it.
inline std::vector<uint8_t> ChannelJoinsAt1000(HvkPtcList& ptc)
{
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < 1000; ++i) {
        const int16_t v = int16_t(i);
        data.insert(data.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 2);
    }
    const uint64_t at = data.size();
    const char rec[] = "ptch#str\4\0\0\0abcd";
    data.insert(data.end(), rec, rec + 16);
    Append(data, Frames(1000, 2000));
    HvkPtcItem it;
    it.nChnlMask = 2;
    it.positions.push_back({1, 2000, int64_t(at), true});
    ptc.push_back(it);
    return data;
}

// Reads back from a stream position to where the reader stops; the last result.
inline int ReadBackToStop(CPlayReadBwd& rd, uint64_t xpos, uint64_t apos)
{
    rd.Start(xpos, apos);
    int r = 0;
    for (int i = 0; i < 100000 && (r = rd.ReadBackward()) == 1;)
        ++i;
    return r;
}

} // namespace playtest
