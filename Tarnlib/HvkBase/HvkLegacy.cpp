// The binary head-region chunks of files below 21.00: "wfmt", "chnl", "crpt" and "vdeo".
#include "HvkBase.h"

#include "HvkBytes.h"
#include "HvkErr.h"
#include "STLHelper.h"

#include <bit>
#include <cstring>

namespace {

// Streams a file below 21.00 can describe in its head region.
constexpr size_t kMaxLegacyStreams = 8;
// The size of a Windows BITMAPINFOHEADER, the fixed front part of the bitmap information.
constexpr size_t kBmiHeaderSize = 40;

} // namespace

bool CHvkBase::ReadLegacyChunk(std::string_view id, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    // An empty chunk counts as absent and leaves the description as it is.
    if (size == 0)
        return true;
    const HvkChunkKind kind = HvkChunkKindOf(id);
    // "vdeo" is refused here, because ReadVdeoChunk handles it into a stream of its own.
    if (!chunk || size <= kHvkChunkFrameSize
        || (kind != HvkChunkWfmt && kind != HvkChunkChnl && kind != HvkChunkCrpt)) {
        HvkErrSet(pErr, "T7X8XZ7RB290X4G", HvkErrNotRecording, "size=" + std::to_string(size));
        return false;
    }
    const uint8_t* body = chunk + kHvkChunkHeadSize;
    const size_t n = size - kHvkChunkFrameSize;
    const uint32_t v = GetVersion();
    HvkAudioDesc audio;
    // Each call starts from the stored description and replaces only its chunk's part, so "wfmt"
    // and "chnl" can come in either order without wiping each other.
    m_meta.Get(&audio);
    if (kind == HvkChunkWfmt) {
        audio.wfmt.assign(body, body + n);
    } else if (kind == HvkChunkChnl) {
        CHvkByteReader r(body, n);
        uint32_t mask = 0;
        if (!r.U32(mask) || mask == 0) {
            HvkErrSet(pErr, "4JM6T0B2GKEOTBS", HvkErrNotRecording, "mask");
            return false;
        }
        audio.dwChnlMask = mask;
        if (v >= 400) {
            // The number of channels is the number of bits set in the mask. Mask 5 has two, so
            // four texts follow: both names first, then both descriptions.
            const size_t count = size_t(std::popcount(mask));
            std::vector<HvkChnlDesc> list(count);
            for (int part = 0; part < 2; ++part) {
                for (size_t i = 0; i < count; ++i) {
                    std::string t;
                    if (!r.CString(t)) {
                        HvkErrSet(pErr, "PTLUM2CC5E4YA6A", HvkErrNotRecording, "text=" + std::to_string(i));
                        return false;
                    }
                    (part == 0 ? list[i].strName : list[i].strDesc) = Cp1252ToUtf8OrEmpty(t);
                }
            }
            // The list is taken over only when every text was read; a failure above returns before
            // m_meta is changed.
            audio.chnls = std::move(list);
        }
    } else {
        if (n < HvkCryptInfo::kSize) {
            HvkErrSet(pErr, "LIDVFLP6ADN768D", HvkErrNotRecording, "crpt=" + std::to_string(n));
            return false;
        }
        HvkCryptInfo c;
        // Any nonzero flag byte becomes 1. The body is a flag, one block from byte 1, a second
        // flag at byte 65 and three blocks from byte 66.
        c.bytes[HvkCryptInfo::kHaveRec] = body[0] ? 1 : 0;
        std::memcpy(c.bytes.data() + HvkCryptInfo::kCheckRec, body + 1, HvkCryptInfo::kBlock);
        c.bytes[HvkCryptInfo::kHaveOve] = body[65] ? 1 : 0;
        // One copy fills three blocks, which relies on their standing one after another in
        // HvkCryptInfo as they do in the chunk.
        std::memcpy(c.bytes.data() + HvkCryptInfo::kCheckOve, body + 66, 3 * HvkCryptInfo::kBlock);
        m_meta.SetCrypt(c);
        return true;
    }
    m_meta.Set(audio);
    return true;
}

bool CHvkBase::ReadVdeoChunk(uint32_t v, HvkVideoStrm& out, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    // Clears what an earlier read left. After a failure out may be partly filled, so it counts
    // only when the result is true.
    out.Reset();
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrNotRecording, "vdeo size=" + std::to_string(size));
        return false;
    };
    if (!chunk || size <= kHvkChunkFrameSize)
        return fail("UGT36JZIZ6X3RZZ");
    CHvkByteReader r(chunk + kHvkChunkHeadSize, size - kHvkChunkFrameSize);
    uint16_t bits = 0;
    if (!r.I32(out.nResX) || !r.I32(out.nResY) || !r.U32(out.dwFourCC) || !r.U16(bits))
        return fail("C3MZ8HKWYBY9USS");
    out.nBits = bits;
    if (v >= 600 && !r.I32(out.nQual))
        return fail("I0J4XCSIWCTJ94N");
    std::string* texts[4] = {&out.strCodec, &out.strDrvFile, &out.strVerFile, &out.strVerProd};
    for (std::string* t : texts) {
        // A body may end before all four texts; those not reached stay empty, and a single
        // leftover byte is not taken for a text.
        if (r.Remaining() < 2)
            break;
        std::string raw;
        if (!r.CString(raw)) {
            // The text runs to the end of the body.
            raw.assign(reinterpret_cast<const char*>(r.Here()), r.Remaining());
            r.Skip(r.Remaining());
        }
        *t = Cp1252ToUtf8OrEmpty(raw);
    }
    if (v >= 301) {
        // The fixed header and the 4-byte rate are required from 3.01 on.
        if (r.Remaining() < kBmiHeaderSize + 4)
            return fail("3HVVTH7ZN48W0GN");
        long long rest = 0;
        // From 9.01 the bitmap information may be longer than its header, and the excess is what
        // remains after the 44 fixed bytes and, from 20.00, the closing 4-byte flag. At 20.00 with
        // 60 bytes left, rest is 12 and bmi gets 52.
        if (v >= 901)
            rest = (long long)r.Remaining() - 44 - (v >= 2000 ? 4 : 0);
        if (rest < 0)
            return fail("58IRVZ07JJA84PK");
        out.bmi.resize(kBmiHeaderSize + size_t(rest));
        r.Bytes(out.bmi.data(), kBmiHeaderSize);
        // In the file the rate stands between the header and the rest of the bitmap information,
        // while bmi holds the two parts joined, hence the two reads around it.
        r.I32(out.nRate);
        if (rest && !r.Bytes(out.bmi.data() + kBmiHeaderSize, size_t(rest)))
            return fail("F4LGVKNAZLGIAUL");
    }
    if (v >= 2000) {
        uint32_t vptc = 0;
        if (!r.U32(vptc))
            return fail("45MVPSKFPVGHWVC");
        // The value is judged as signed: 1 sets the flag, 0 and 0xFFFFFFFF (-1) do not.
        out.bVptc = int32_t(vptc) > 0 ? 1 : 0;
    }
    return true;
}

bool CHvkBase::WriteLegacyChunks(uint32_t v, int64_t firstOffset, const CHvkMeta& rec, const CHvkDock& dock,
    std::vector<HvkChunkEntry>& table, std::vector<uint8_t>& out, COneErrInfo* pErr)
{
    HvkAudioDesc audio;
    rec.Get(&audio);
    HvkVideoStrmList video;
    rec.GetVideoStrms(&video);
    HvkCryptInfo crypt;
    rec.GetCrypt(&crypt);
    // Checked only from 6.00, since below that no "vdeo" chunk is written at all.
    if (v >= 600 && video.items.size() > kMaxLegacyStreams) {
        HvkErrSet(pErr, "UTZGGABJXWOZ4RK", HvkErrChunk, "streams=" + std::to_string(video.items.size()));
        return false;
    }

    struct Built {
        const char* id;
        int32_t instance;
        std::vector<uint8_t> bytes;
    };
    std::vector<Built> chunks;
    chunks.push_back({"wfmt", 0, HvkFrameChunk("wfmt", 0, audio.wfmt.data(), audio.wfmt.size())});
    {
        CHvkByteWriter w;
        w.U32(audio.dwChnlMask);
        if (v >= 400) {
            // All names, then all descriptions, as ReadLegacyChunk takes them. It counts the
            // mask's bits, so the list must have one entry for each bit set.
            for (const auto& c : audio.chnls)
                w.CString(Utf8ToCp1252OrEmpty(c.strName));
            for (const auto& c : audio.chnls)
                w.CString(Utf8ToCp1252OrEmpty(c.strDesc));
        }
        chunks.push_back({"chnl", 0, HvkFrameChunk("chnl", 0, w.Buf().data(), w.Size())});
    }
    {
        // The same layout ReadLegacyChunk takes apart, with the flags written as 0 or 1.
        uint8_t body[HvkCryptInfo::kSize];
        const uint8_t* c = crypt.bytes.data();
        body[0] = c[HvkCryptInfo::kHaveRec] ? 1 : 0;
        std::memcpy(body + 1, c + HvkCryptInfo::kCheckRec, HvkCryptInfo::kBlock);
        body[65] = c[HvkCryptInfo::kHaveOve] ? 1 : 0;
        std::memcpy(body + 66, c + HvkCryptInfo::kCheckOve, 3 * HvkCryptInfo::kBlock);
        chunks.push_back({"crpt", 0, HvkFrameChunk("crpt", 0, body, sizeof body)});
    }
    if (v >= 600) {
        for (size_t i = 0; i < video.items.size(); ++i) {
            std::vector<uint8_t> bytes;
            WriteOldVdeoChunk(v, video.items[i], int32_t(i), bytes);
            chunks.push_back({"vdeo", int32_t(i), std::move(bytes)});
        }
    }
    {
        std::vector<uint8_t> meta;
        if (!CHvkMeta::WriteMtChunk(v, rec, dock, meta, pErr)) {
            HvkErrGeneric(pErr, "58IZU0HJIHIBB58", HvkErrChunk);
            return false;
        }
        chunks.push_back({"meta", 0, std::move(meta)});
    }
    // Only reached when every chunk was built, so a failure leaves out and table untouched. out is
    // replaced, while the entries are added behind those already in table.
    out.clear();
    int64_t at = firstOffset;
    for (auto& c : chunks) {
        HvkChunkEntry e;
        e.SetId(c.id);
        e.instance = c.instance;
        e.offset = at;
        e.size = int64_t(c.bytes.size());
        table.push_back(e);
        // Chunks follow each other without gaps: from firstOffset 1000, a first chunk of 50 bytes
        // and a second of 30 put the third at 1080.
        at += e.size;
        out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    }
    return true;
}

void CHvkBase::WriteOldVdeoChunk(uint32_t v, const HvkVideoStrm& s, int32_t instance, std::vector<uint8_t>& out)
{
    CHvkByteWriter w;
    w.I32(s.nResX);
    w.I32(s.nResY);
    w.U32(s.dwFourCC);
    w.U16(uint16_t(s.nBits));
    // Written without a version test, although ReadVdeoChunk expects it from 6.00 only;
    // WriteLegacyChunks calls this from 6.00 on.
    w.I32(s.nQual);
    // All four texts are written even when empty, because the reader takes them by position and
    // would otherwise read into the bitmap header.
    w.CString(Utf8ToCp1252OrEmpty(s.strCodec));
    w.CString(Utf8ToCp1252OrEmpty(s.strDrvFile));
    w.CString(Utf8ToCp1252OrEmpty(s.strVerFile));
    w.CString(Utf8ToCp1252OrEmpty(s.strVerProd));
    // The reader of these versions always expects the 40-byte header and the rate, so a short
    // bitmap information is padded rather than left out.
    uint8_t hdr[kBmiHeaderSize] = {};
    if (!s.bmi.empty())
        std::memcpy(hdr, s.bmi.data(), std::min(s.bmi.size(), kBmiHeaderSize));
    w.Bytes(hdr, sizeof hdr);
    w.I32(s.nRate);
    // Below 9.01 the reader expects nothing after the rate, so the part beyond 40 bytes is dropped
    // there. A bmi of 52 bytes gives 12 more from 9.01.
    if (v >= 901 && s.bmi.size() > kBmiHeaderSize)
        w.Bytes(s.bmi.data() + kBmiHeaderSize, s.bmi.size() - kBmiHeaderSize);
    // The reader subtracts these 4 bytes when it works out the bitmap length, so they have to be
    // there from 20.00 whether the flag is set or not.
    if (v >= 2000)
        w.U32(s.bVptc ? 1 : 0);
    out = HvkFrameChunk("vdeo", instance, w.Buf().data(), w.Size());
}
