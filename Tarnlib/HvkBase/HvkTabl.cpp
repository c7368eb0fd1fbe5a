/*
 * Maps data-stream positions to times and converts that table to and from the "tabl" chunk.
 * ReadChunk takes the XML form from kHvkV2100 on and hands older versions to ReadOldChunk;
 * BuildChunk and BuildOldChunk write the matching forms. The binary form can also carry three
 * checksums as entries with negative markers, which the XML form does not. The readers fill the
 * caller's table, while FindByPos searches m_tabl.
 */
#include "HvkTabl.h"

#include "HvkBytes.h"
#include "HvkChunk.h"
#include "HvkErr.h"
#include "HvkXml.h"

// Finds the last entry at or before pos and moves pos back to it. The search stops at the first
// larger position, so items must be in ascending order. With 1000 ms at 9000 and 2000 ms at 17000,
// a pos of 12000 becomes 9000 and 1.0 is returned; a pos of 300 becomes 0 and gives 0.
double CHvkTabl::FindByPos(int64_t& pos) const
{
    const HvkTablItem* last = nullptr;
    for (const auto& it : m_tabl.items) {
        if (it.nDataPos > pos)
            break;
        last = &it;
    }
    if (!last) {
        pos = 0;
        return 0;
    }
    pos = last->nDataPos;
    return double(last->nTimeMs) / 1000.0;
}

// The XML path does not touch pHead, pData and pTail, so callers that read them must set them
// beforehand. On failure pTabl may hold part of the table.
bool CHvkTabl::ReadChunk(uint32_t v, uint32_t channels, const uint8_t* chunk, size_t size, structHvkTabl* pTabl,
    uint32_t* pHead, uint32_t* pData, uint32_t* pTail, COneErrInfo* pErr)
{
    if (!pTabl)
        return false;
    if (v < kHvkV2100)
        return ReadOldChunk(v, channels, chunk, size, pTabl, pHead, pData, pTail, pErr);
    *pTabl = structHvkTabl();
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrNotRecording);
        return false;
    };
    if (!chunk || size <= kHvkChunkFrameSize)
        return fail("2K4RBWMJXUEV85N");
    XMLBase xml;
    if (!xml.LoadFromData(chunk + kHvkChunkHeadSize, size - kHvkChunkFrameSize))
        return fail("9XJ0Y2QTN7GH1CW");
    XMLNode tabl = XMLBase::FindElement(xml.GetRoot(), "TABL");
    if (!tabl)
        return fail("D1FVO8KZM3PWQ6A");
    int64_t alen = 0;
    if (!xml.GetInt64(tabl, "ALEN", &alen))
        return fail("L5TQ0C2ZRB8HNYE");
    int32_t step = 0;
    if (!HvkXmlAttr(tabl, "STEP", step) || step == 0)
        return fail("Q6WHM4AJ1E9SXKT");
    pTabl->nAudioLen = uint64_t(alen);
    pTabl->nPosStep = uint32_t(step);
    if (XMLNode pos = XMLBase::FindElement(tabl, "POS")) {
        bool ok = HvkXmlForEachElement(pos, [&](XMLNode item) {
            int32_t pa = 0;
            int64_t pf = 0;
            if (!HvkXmlAttr(item, "PA", pa) || !xml.GetInt64(item, "PF", &pf))
                return false;
            // The time travels as a signed 32-bit number: 3000000000 is written as -1294967296.
            // Going through uint32_t restores it, where a direct cast to 64 bits would extend the
            // sign.
            pTabl->items.push_back({uint64_t(uint32_t(pa)), pf});
            return true;
        });
        if (!ok)
            return fail("0GZP7VYUK3DM2BR");
    }
    return true;
}

bool CHvkTabl::ReadOldChunk(uint32_t v, uint32_t channels, const uint8_t* chunk, size_t size, structHvkTabl* pTabl,
    uint32_t* pHead, uint32_t* pData, uint32_t* pTail, COneErrInfo* pErr)
{
    // pTabl may be null here when the caller wants the checksums alone.
    structHvkTabl local;
    structHvkTabl& t = pTabl ? *pTabl : local;
    t = structHvkTabl();
    for (uint32_t* p : {pHead, pData, pTail})
        if (p)
            *p = 0;
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrNotRecording, "size=" + std::to_string(size));
        return false;
    };
    // The 9 bytes are the 8-byte length and the step, so the two unchecked reads below cannot run
    // short.
    if (!chunk || size < kHvkChunkHeadSize + 9 + kHvkChunkTailSize)
        return fail("JX5N2DCQ0T8WBAR");
    CHvkByteReader r(chunk + kHvkChunkHeadSize, size - kHvkChunkFrameSize);
    uint64_t len = 0;
    uint8_t step = 0;
    r.U64(len);
    r.Bytes(&step, 1);
    if (step == 0)
        return fail("8BMY1HUTV6QZ3KE");
    // Before version 2000 the stored length covers all channels: 8000 with 2 channels becomes
    // 4000. BuildOldChunk multiplies it back.
    if (v < 2000) {
        if (channels == 0)
            return fail("H2GSL7RXW4NPC0Z");
        len /= channels;
    }
    t.nAudioLen = len;
    t.nPosStep = step;
    while (r.Remaining() >= 12) {
        int32_t tm = 0;
        int64_t p = 0;
        r.I32(tm);
        r.I64(p);
        if (tm == -1) {
            if (pHead)
                *pHead = uint32_t(p);
        } else if (tm == -2) {
            if (pData)
                *pData = uint32_t(p);
        } else if (tm == -3) {
            if (pTail)
                *pTail = uint32_t(p);
        } else {
            t.items.push_back({uint64_t(uint32_t(tm)), p});
        }
    }
    return true;
}

bool CHvkTabl::BuildChunk(const structHvkTabl& t, std::vector<uint8_t>& out, COneErrInfo* pErr)
{
    out.clear();
    if (t.items.empty() && t.nAudioLen == 0 && t.nPosStep == 0)
        return true;
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrChunk);
        return false;
    };
    // Both readers refuse a step of 0, so such a chunk could not be read back.
    if (t.nPosStep == 0)
        return fail("6RDK1WQZ0YX4MTB");
    XMLBase xml;
    XMLNode tabl = nullptr;
    if (!xml.Create("Root") || !(tabl = xml.AddElement(xml.GetRoot(), "TABL"))
        || !XMLBase::SetAttrInt(tabl, "STEP", int32_t(t.nPosStep)) || !xml.AddInt64(tabl, "ALEN", int64_t(t.nAudioLen)))
        return fail("TB0QG7J5YH3XZCE");
    if (!t.items.empty()) {
        XMLNode pos = xml.AddElement(tabl, "POS");
        if (!pos)
            return fail("7PUN2W4KVHQ0DGA");
        for (const auto& it : t.items) {
            XMLNode item = xml.AddElement(pos, "ITEM");
            if (!item || !XMLBase::SetAttrInt(item, "PA", int32_t(uint32_t(it.nTimeMs)))
                || !xml.AddInt64(item, "PF", it.nDataPos))
                return fail("M8ZC4QJ1XFRW0EB");
        }
    }
    const char* text = xml.SaveToText(false);
    if (!text)
        return fail("3YQF0H6VN1KTRAZ");
    out = HvkFrameChunk("tabl", 0, text, std::char_traits<char>::length(text));
    return true;
}

void CHvkTabl::BuildOldChunk(uint32_t v, uint32_t channels, const structHvkTabl& t, uint32_t headSum, uint32_t dataSum,
    std::vector<uint8_t>& out, size_t* pTailPos)
{
    CHvkByteWriter w;
    w.Text("tabl#bgn");
    w.I32(0);
    w.U64(v < 2000 ? t.nAudioLen * channels : t.nAudioLen);
    // The step has one byte here, so it must lie between 1 and 255 to be read back unchanged.
    w.U8(uint8_t(t.nPosStep));
    for (const auto& it : t.items) {
        w.I32(int32_t(uint32_t(it.nTimeMs)));
        w.I64(it.nDataPos);
    }
    size_t tailPos = 0;
    // The tail value is written as 0 and its offset handed out, so the caller can fill it in. With
    // two items the offset is 21 + 24 + 12 + 12 + 4 = 73; below version 602 there is no such field
    // and it is 0.
    if (v >= 602) {
        w.I32(-1);
        w.U64(headSum);
        w.I32(-2);
        w.U64(dataSum);
        w.I32(-3);
        tailPos = w.Size();
        w.U64(0);
    }
    w.Text("tabl#end");
    out = std::move(w.Buf());
    if (pTailPos)
        *pTailPos = tailPos;
}
