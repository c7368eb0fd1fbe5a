// Small hand-made recordings for the file analyser: a header, the format chunks, a data chunk
// of PCM with video frames, markers and channel records, tail chunks, the chunk table with its
// terminator and the control sums, laid out byte by byte so that each fault can be put in on
// purpose.
#pragma once
#include "CryptData.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class AnalyzFixture {
public:
    // major 21 or later: "meta" holds the format, sums at the end; below: "chnl" and "wfmt",
    // sums in the table.
    explicit AnalyzFixture(int32_t major = 21, int32_t minor = 0) : m_major(major)
    {
        Text("HVKFILE\x1a");
        I32(major);
        I32(minor);
    }

    // Mono-channel format of the channels: 16-bit PCM at rate samples a second.
    uint32_t rate = 1000;
    uint32_t mask = 3; // channels 1 and 2
    std::vector<uint8_t> b;

    uint32_t Channels() const { return uint32_t(__builtin_popcount(mask)); }
    uint32_t AvgBytes() const { return rate * 2; }
    bool Old() const { return m_major < 21; }

    void Text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
    void U8(uint8_t v) { b.push_back(v); }
    void I16(int16_t v) { Put(&v, 2); }
    void I32(int32_t v) { Put(&v, 4); }
    void U32(uint32_t v) { Put(&v, 4); }
    void I64(int64_t v) { Put(&v, 8); }
    void Put(const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); }

    size_t Begin(const char* id, uint32_t word = 0)
    {
        m_open.push_back({id, word, b.size()});
        Text(std::string(id) + "#bgn");
        U32(word);
        return m_open.back().start;
    }
    // Ends the chunk opened last and lists it in the table (unless listed is false).
    void End(bool listed = true)
    {
        const Open o = m_open.back();
        m_open.pop_back();
        Text(o.id + "#end");
        if (listed)
            entries.push_back({o.id, int32_t(o.word), int64_t(o.start), int64_t(b.size() - o.start)});
    }

    // The format chunks of the version.
    void Format(const std::string& metaText = {})
    {
        uint8_t w[18] = {};
        const uint16_t tag = 1, ch = 1, align = 2, bits = 16;
        const uint32_t avg = AvgBytes();
        std::memcpy(w, &tag, 2);
        std::memcpy(w + 2, &ch, 2);
        std::memcpy(w + 4, &rate, 4);
        std::memcpy(w + 8, &avg, 4);
        std::memcpy(w + 12, &align, 2);
        std::memcpy(w + 14, &bits, 2);
        if (Old()) {
            Begin("chnl");
            U32(mask);
            End();
            Begin("wfmt");
            Put(w, sizeof w);
            End();
            return;
        }
        std::string hex;
        for (uint8_t c : w) {
            static const char* d = "0123456789ABCDEF";
            hex += d[c >> 4];
            hex += d[c & 15];
        }
        Begin("meta");
        Text(metaText.empty() ? "<Root><META><AUDIO USECHNL=\"" + std::to_string(mask)
                    + "\"><FMTNAME><![CDATA[PCM]]></FMTNAME><FMTDATA><![CDATA[" + hex
                    + "]]></FMTDATA></AUDIO></META></Root>"
                              : metaText);
        End();
    }

    void BeginData() { m_dataBgn = Begin("data"); }
    void EndData()
    {
        End();
        m_dataEnd = b.size();
    }
    // Seconds of audio of every channel (samples of 0x0101, which hold no tag).
    void Audio(double seconds) { AudioBytes(size_t(seconds * rate + 0.5) * 2 * Channels()); }
    void AudioBytes(size_t n) { b.insert(b.end(), n, 0x01); }

    // A video frame record as the recorder writes it: no lead, the five description bytes
    // (key, crp, stream, time offset), the picture's length and bytes.
    void Frame(uint8_t stream, bool key, int16_t offsetMs = 0, size_t picture = 16, bool closed = true)
    {
        Text("cadr#bgn");
        U32(uint32_t(37 + picture));
        U32(0);
        U32(5);
        U8(key ? 1 : 0);
        U8(0);
        U8(stream);
        I16(offsetMs);
        U32(uint32_t(picture));
        b.insert(b.end(), picture, 0x02);
        if (closed)
            Text("cadr#end");
    }
    void Marker() { Text("audi#mrk"); }
    void Ptch(bool start)
    {
        Text(start ? "ptch#str" : "ptch#stp");
        U32(4);
        U32(0x03030303);
    }

    // The tail: "info", "tabl" (with the sums' items before version 21), the table, the sums.
    void Tail(bool headItem = true, bool dataItem = true, bool footItem = true, size_t tablItems = 2)
    {
        Begin("info");
        Text("<Root><INFO/></Root>");
        End();
        Begin("tabl");
        if (Old()) {
            I64(0);
            U8(1);
            for (size_t i = 0; i < tablItems; ++i) {
                I32(int32_t(i * 1000));
                I64(int64_t(m_dataBgn + 12));
            }
            if (headItem) {
                I32(-1);
                m_headAt = b.size();
                I64(0);
            }
            if (dataItem) {
                I32(-2);
                m_dataAt = b.size();
                I64(0);
            }
            if (footItem) {
                I32(-3);
                m_footAt = b.size();
                I64(0);
            }
        } else {
            Text("<Root><TABL/></Root>");
        }
        End();
        headOffset = int64_t(b.size());
        for (const auto& e : entries) {
            Text(e.id);
            I32(e.instance);
            I64(e.offset);
            I64(e.size);
        }
        Text("head");
        I64(headOffset);
        I64(int64_t(b.size() + 8) - headOffset); // the terminator's 20 bytes end the table
        if (!Old()) {
            U32(0);
            U32(0);
            U32(0);
        }
        Sums();
    }

    // Computes the three sums as the writer does and stores them: the footer's from the first
    // tail chunk behind the data.
    void Sums()
    {
        m_footStart = m_dataEnd;
        const uint32_t head = CalcChecksum(b.data(), uint32_t(m_dataBgn), 0);
        const uint32_t data = CalcChecksum(b.data() + m_dataBgn, uint32_t(m_dataEnd - m_dataBgn), 0);
        if (Old()) {
            if (m_headAt)
                std::memcpy(b.data() + m_headAt, &head, 4);
            if (m_dataAt)
                std::memcpy(b.data() + m_dataAt, &data, 4);
            const uint32_t foot = CalcChecksum(b.data() + m_footStart, uint32_t(b.size() - m_footStart), 0);
            if (m_footAt)
                std::memcpy(b.data() + m_footAt, &foot, 4);
            return;
        }
        std::memcpy(b.data() + b.size() - 12, &head, 4);
        std::memcpy(b.data() + b.size() - 8, &data, 4);
        const uint32_t foot = CalcChecksum(b.data() + m_footStart, uint32_t(b.size() - 4 - m_footStart), 0);
        std::memcpy(b.data() + b.size() - 4, &foot, 4);
    }

    // A clean recording: format, two seconds of audio with a frame of each of two streams
    // every 200 ms, a marker and the tail.
    static AnalyzFixture Clean(int32_t major = 21)
    {
        AnalyzFixture f(major);
        f.Format();
        f.BeginData();
        for (int i = 0; i < 10; ++i) {
            f.Frame(0, i % 5 == 0);
            f.Frame(1, i == 0);
            f.Audio(0.2);
        }
        f.Marker();
        f.Audio(0.1);
        f.EndData();
        f.Tail();
        return f;
    }

    struct Entry {
        std::string id;
        int32_t instance;
        int64_t offset;
        int64_t size;
    };
    std::vector<Entry> entries;
    int64_t headOffset = 0;
    size_t DataBgn() const { return m_dataBgn; }
    size_t DataEnd() const { return m_dataEnd; }

private:
    struct Open {
        std::string id;
        uint32_t word;
        size_t start;
    };
    int32_t m_major;
    std::vector<Open> m_open;
    size_t m_dataBgn = 0, m_dataEnd = 0, m_footStart = 0;
    size_t m_headAt = 0, m_dataAt = 0, m_footAt = 0;
};
