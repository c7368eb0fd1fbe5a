/*
 * Keeps the two signature blocks and converts them to and from the "sign" chunk, as XML from
 * kHvkV2100 and as length-prefixed binary below it. The readers clear the held signature first and
 * store a new one once both blocks have been read, so a failure leaves it empty. MaskSignEntries
 * stands apart: it edits the bytes of a binary position table as CHvkTabl::BuildOldChunk lays them
 * out.
 */
#include "HvkSign.h"

#include "HvkBase.h"
#include "HvkBytes.h"
#include "HvkChunk.h"
#include "HvkErr.h"
#include "HvkXml.h"

bool CHvkSign::ReadChunk(const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    // Without an owner the XML form is assumed.
    return ReadChunkV(m_pOwner ? m_pOwner->GetVersion() : kHvkV2100, chunk, size, pErr);
}

bool CHvkSign::ReadChunkV(uint32_t v, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    if (v < kHvkV2100)
        return ReadOldChunk(chunk, size, pErr);
    Clear();
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrNotRecording);
        return false;
    };
    if (!chunk || size <= kHvkChunkFrameSize)
        return fail("F3QX8KZ1MW0TVNB");
    XMLBase xml;
    if (!xml.LoadFromData(chunk + kHvkChunkHeadSize, size - kHvkChunkFrameSize))
        return fail("WQ2BE7T0RZ5LUXM");
    XMLNode sign = XMLBase::FindElement(xml.GetRoot(), "SIGN");
    int32_t vers = 0;
    if (!sign || !HvkXmlAttr(sign, "VERS", vers))
        return fail("1RK9HNZ4AUY6CQP");
    structHvkSign s;
    if (!xml.GetBinary(sign, "DATA", s.data) || s.data.empty())
        return fail("T7MJ3D0WGX2FNEA");
    // XML names are case-sensitive, so this spelling must match the one in BuildChunk.
    if (!xml.GetBinary(sign, "TaIL", s.tail) || s.tail.empty())
        return fail("Z6HQ1VPCM8LK4SB");
    m_sign = std::move(s);
    return true;
}

bool CHvkSign::ReadOldChunk(const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    Clear();
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrChunk, "size=" + std::to_string(size));
        return false;
    };
    if (!chunk || size < kHvkChunkFrameSize)
        return fail("N0YK5TDWR9GZ2XQ");
    CHvkByteReader r(chunk + kHvkChunkHeadSize, size - kHvkChunkFrameSize);
    uint32_t d = 0, t = 0;
    structHvkSign s;
    // Skips the I32(1) that BuildOldChunk writes before the first length. Has runs before the
    // copy, so a length larger than the bytes left is refused, as is an empty block.
    if (!r.Skip(4) || !r.U32(d) || d == 0 || !r.Has(d))
        return fail("A4P8VJ1MXQ6ECZB");
    s.data.assign(r.Here(), r.Here() + d);
    r.Skip(d);
    if (!r.U32(t) || t == 0 || !r.Has(t))
        return fail("KV3T0HYW7RN1FDM");
    s.tail.assign(r.Here(), r.Here() + t);
    m_sign = std::move(s);
    return true;
}

// The readers refuse a signature with one empty block, so callers need to supply both or neither.
bool CHvkSign::BuildChunk(uint32_t v, const structHvkSign& s, std::vector<uint8_t>& out, COneErrInfo* pErr)
{
    out.clear();
    if (s.IsEmpty())
        return true;
    if (v < kHvkV2100) {
        BuildOldChunk(s, out);
        return true;
    }
    XMLBase xml;
    XMLNode sign = nullptr;
    if (!xml.Create("Root") || !(sign = xml.AddElement(xml.GetRoot(), "SIGN")) || !XMLBase::SetAttrInt(sign, "VERS", 1)
        || !xml.AddBinary(sign, "DATA", s.data.data(), s.data.size())
        || !xml.AddBinary(sign, "TaIL", s.tail.data(), s.tail.size())) {
        HvkErrGeneric(pErr, "E8WZ2QF5MJ0RTXC", HvkErrChunk);
        return false;
    }
    const char* text = xml.SaveToText(false);
    if (!text) {
        HvkErrGeneric(pErr, "YB6N1C3QK0HWVZT", HvkErrChunk);
        return false;
    }
    out = HvkFrameChunk("sign", 0, text, std::char_traits<char>::length(text));
    return true;
}

void CHvkSign::BuildOldChunk(const structHvkSign& s, std::vector<uint8_t>& out)
{
    CHvkByteWriter w;
    w.Text("sign#bgn");
    w.I32(0);
    w.I32(1);
    w.U32(uint32_t(s.data.size()));
    w.Bytes(s.data.data(), s.data.size());
    w.U32(uint32_t(s.tail.size()));
    w.Bytes(s.tail.data(), s.tail.size());
    w.Text("sign#end");
    out = std::move(w.Buf());
}

void MaskSignEntries(uint8_t* chunk, size_t length, uint32_t flags)
{
    if (!chunk || !length || !flags)
        return;
    // Entries start at 21, after 8 bytes of text, a 4-byte number, the 8-byte audio length and the
    // step byte. Each takes 12 bytes, a 4-byte marker or time and an 8-byte value; the 8 closing
    // bytes are too short to pass for one.
    for (size_t at = 21; at + 12 <= length; at += 12) {
        const int32_t t = HvkLe::I32(chunk + at);
        // Flags of 5 clear the entries marked -1 and -3. Zeroing the low four bytes is enough
        // because BuildOldChunk widens 32-bit sums to 64.
        if ((t == -1 && (flags & 1)) || (t == -2 && (flags & 2)) || (t == -3 && (flags & 4)))
            HvkLe::PutU32(chunk + at + 4, 0);
    }
}
