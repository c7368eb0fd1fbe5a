// Recordings built byte by byte for the reader's tests and the fuzz corpus: each chunk is given
// as bytes, the builder lays out header, head region, data chunk, tail, chunk table, trailer
// and (from 21.00) the checksum block, and lets a test damage any field.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hvktest {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void Put64(Bytes& b, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void Put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutStr(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
}
inline void Poke64(Bytes& b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
inline void Poke32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// "<id>#bgn", instance, body, "<id>#end".
inline Bytes Chunk(const std::string& id, const Bytes& body, int32_t instance = 0)
{
    Bytes b;
    PutStr(b, id + "#bgn");
    Put32(b, uint32_t(instance));
    b.insert(b.end(), body.begin(), body.end());
    PutStr(b, id + "#end");
    return b;
}
inline Bytes Chunk(const std::string& id, const std::string& body, int32_t instance = 0)
{
    return Chunk(id, Bytes(body.begin(), body.end()), instance);
}

// A 16-bit PCM WAVEFORMATEX (18 bytes).
inline Bytes PcmFormat(uint16_t channels = 1, uint32_t rate = 8000)
{
    Bytes b;
    Put16(b, 1);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * 2u * channels);
    Put16(b, uint16_t(2 * channels));
    Put16(b, 16);
    Put16(b, 0);
    return b;
}

inline std::string Hex(const Bytes& b)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b)
        s += d[c >> 4], s += d[c & 15];
    return s;
}

inline std::string Cdata(const std::string& name, const std::string& text)
{
    return "<" + name + "><![CDATA[" + text + "]]></" + name + ">";
}

// The text of a minimal "meta" chunk of a 21.00 file.
inline std::string MetaXml(uint32_t mask = 1, const Bytes& wfmt = PcmFormat(), const std::string& extra = {})
{
    std::string zeros(128, '0');
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Root><META><AUDIO USECHNL=\"" + std::to_string(mask) + "\">"
        + Cdata("FMTNAME", "PCM") + Cdata("FMTDATA", Hex(wfmt)) + "</AUDIO>" + extra
        + "<DOCKNOTA DT=\"0\" VJ=\"2\"/><CRYPT HAVEREC=\"0\" HAVEOVE=\"0\">" + Cdata("CHECKREC", zeros)
        + Cdata("CHECKOVE", zeros) + Cdata("PASSREC", zeros) + Cdata("PASSOVE", zeros) + "</CRYPT></META></Root>";
}

struct Entry {
    std::string id;
    int32_t instance = 0;
    int64_t offset = 0;
    int64_t size = 0;
};

struct TestFile {
    std::string signature = "ORLTWQMS";
    uint32_t major = 21;
    uint32_t minor = 0;
    std::vector<Bytes> head; // chunks before the data
    Bytes audio;             // data chunk body
    std::vector<Bytes> tail; // chunks after the data
    size_t reserve = 0;

    // Filled by Build: the table as written (tests may edit it through the hook).
    std::vector<Entry> entries;
    uint64_t dataOffset = 0;

    uint32_t Version() const { return major * 100 + minor; }

    template<class Hook> Bytes Build(Hook&& editTable)
    {
        Bytes f;
        PutStr(f, signature);
        Put32(f, major);
        Put32(f, minor);
        entries.clear();
        auto add = [&](const Bytes& c) {
            Entry e;
            e.id = std::string(reinterpret_cast<const char*>(c.data()), 4);
            e.instance = int32_t(c[8] | (c[9] << 8) | (c[10] << 16) | (uint32_t(c[11]) << 24));
            e.offset = int64_t(f.size());
            e.size = int64_t(c.size());
            entries.push_back(e);
            f.insert(f.end(), c.begin(), c.end());
        };
        for (const auto& c : head)
            add(c);
        dataOffset = f.size();
        add(Chunk("data", audio));
        f.insert(f.end(), reserve, 0);
        for (const auto& c : tail)
            add(c);
        editTable(entries);
        const uint64_t h = f.size();
        for (const auto& e : entries) {
            std::string id = e.id;
            id.resize(4, '\0');
            PutStr(f, id);
            Put32(f, uint32_t(e.instance));
            Put64(f, uint64_t(e.offset));
            Put64(f, uint64_t(e.size));
        }
        PutStr(f, "head");
        Put64(f, h);
        Put64(f, entries.size() * 24 + 20);
        if (Version() >= 2100) {
            Put32(f, 1);
            Put32(f, 2);
            Put32(f, 3);
        }
        return f;
    }
    Bytes Build()
    {
        return Build([](std::vector<Entry>&) {});
    }
};

// A valid 21.00 recording with one channel of 8 kHz PCM and the given audio bytes.
inline TestFile Minimal2100(size_t audioBytes = 64)
{
    TestFile t;
    t.head.push_back(Chunk("meta", MetaXml()));
    t.audio.assign(audioBytes, 0x11);
    return t;
}

} // namespace hvktest

namespace hvktest {

inline Bytes ChnlBody(
    uint32_t mask, const std::vector<std::string>& names = {}, const std::vector<std::string>& descs = {})
{
    Bytes b;
    Put32(b, mask);
    for (const auto& n : names)
        PutStr(b, n), b.push_back(0);
    for (const auto& d : descs)
        PutStr(b, d), b.push_back(0);
    return b;
}

inline std::string MtXml(const std::string& inner = {})
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Root><mt VERAPP=\"7\" BUILDAPP=\"80\" CNTEXP=\"1\">"
        + Cdata("NAMEAPP", "Recorder") + inner + "</mt></Root>";
}

// A valid legacy recording: "wfmt", "chnl", "crpt" (from 5.00) and an "mt" meta chunk.
inline TestFile Legacy(uint32_t major, uint32_t minor, uint32_t mask = 3, size_t audioBytes = 96)
{
    TestFile t;
    t.major = major;
    t.minor = minor;
    const uint32_t v = major * 100 + minor;
    t.head.push_back(Chunk("wfmt", PcmFormat(1)));
    if (v >= 400)
        t.head.push_back(Chunk("chnl", ChnlBody(mask, {"Judge", "Clerk"}, {"bench", "desk"})));
    else
        t.head.push_back(Chunk("chnl", ChnlBody(mask)));
    if (v >= 500)
        t.head.push_back(Chunk("crpt", Bytes(258, 0)));
    t.head.push_back(Chunk("meta", MtXml()));
    t.audio.assign(audioBytes, 0x22);
    return t;
}

} // namespace hvktest
