/*
 * Converts the cut areas and audio channels of a redaction to bracketed text and back. Writing
 * emits either plain "[vstrm" groups or extended "[vs" groups, depending on bExtended, followed by
 * one "[ach" group. Reading resets the object, then consumes a working copy of the text group by
 * group from the front, and looks for the audio group in what is left. Fields read before a group
 * breaks off keep their values, so a damaged text can give a partly filled entry.
 */
#include "HvkDCutBase.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

// Decimal number at the front of s (sign allowed); 0 when none.
long long Num(const std::string& s)
{
    // Conversion stops at the first character that is not a digit, so callers can pass text with
    // more behind the number.
    return std::strtoll(s.c_str(), nullptr, 10);
}

// Text after marker up to the next blank; false when either is missing.
bool After(const std::string& body, const char* marker, std::string& out)
{
    size_t p = body.find(marker);
    if (p == std::string::npos)
        return false;
    p += std::char_traits<char>::length(marker);
    // The closing blank is required: in "use1 area0 " the marker "use" gives "1", but a value at
    // the very end of the body is not found. The writer therefore puts a blank after such values.
    size_t b = body.find(' ', p);
    if (b == std::string::npos)
        return false;
    out = body.substr(p, b - p);
    return true;
}

// The number directly after letter c, read up to stop (or the end); 0 when c is missing.
int32_t NumAfter(const std::string& s, char c, size_t from = 0)
{
    size_t p = s.find(c, from);
    if (p == std::string::npos)
        return 0;
    return int32_t(Num(s.substr(p + 1)));
}

} // namespace

void CHvkDCutBase::Reset()
{
    dwAudioMask = dwAudioFlag = 0;
    bExtended = false;
    entries.Clear();
}

std::string CHvkDCutBase::ToText() const
{
    std::string s;
    char buf[160];
    if (bExtended) {
        s = ToTextExt();
    } else {
        for (int i = 0; i < kStreams; ++i) {
            const auto& e = entries[size_t(i)];
            // Mode -1 marks a stream without a fixed area, so its bUse and rectangle are not
            // written.
            if (e.nAreaMode == -1)
                continue;
            std::snprintf(buf, sizeof buf, "[vstrm%d use%d area%d rect(L%d T%d W%d H%d )]", i, e.bUse ? 1 : 0,
                e.nAreaMode, e.nLeft, e.nTop, e.nWidth, e.nHeight);
            s += buf;
        }
    }
    // Bit 31 carries the flag and bits 0-29 the channels; bit 30 stays clear. Flag 1 with mask 5
    // is written as "[ach2147483653 ]", and the blank before the bracket is what the reader uses
    // to end the number.
    std::snprintf(buf, sizeof buf, "[ach%u ]", (dwAudioFlag == 1 ? 0x80000000u : 0u) | (dwAudioMask & 0x3FFFFFFFu));
    s += buf;
    return s;
}

std::string CHvkDCutBase::ToTextExt() const
{
    std::string s;
    char buf[160];
    for (int i = 0; i < kStreams; ++i) {
        const auto& e = entries[size_t(i)];
        // An extended entry is written for its intervals alone; its fixed rectangle and area mode
        // do not appear in this form.
        if (e.intervals.empty())
            continue;
        std::snprintf(buf, sizeof buf, "[vs%d us%d ", i, e.bUse ? 1 : 0);
        s += buf;
        for (const auto& iv : e.intervals) {
            std::snprintf(buf, sizeof buf, "(ar%d st%d ", iv.nKind, iv.nState);
            s += buf;
            for (const auto& r : iv.rects) {
                // The position is hexadecimal in capitals, so its digits cannot be mistaken for
                // the lower-case field letters. Position 1000 with edges 10, 20, 110, 70 becomes
                // "x3E8l10t20w100h50 ": the text holds width and height, not the right and bottom
                // edges.
                std::snprintf(buf, sizeof buf, "x%" PRIX64 "l%dt%dw%dh%d ", uint64_t(r.nPos), r.nLeft, r.nTop,
                    r.nRight - r.nLeft, r.nBottom - r.nTop);
                s += buf;
            }
            s += ")";
        }
        s += "]";
    }
    return s;
}

void CHvkDCutBase::FromText(const std::string& textIn)
{
    Reset();
    std::string t = textIn;
    for (;;) {
        // The plain marker is searched first because "[vs" is also the start of "[vstrm".
        size_t p = t.find("[vstrm");
        if (p == std::string::npos) {
            if (t.find("[vs") == std::string::npos)
                break;
            bExtended = true;
            const size_t before = t.size();
            FromTextExt(t);
            if (t.size() >= before)
                break; // nothing consumed: stop rather than spin
            continue;
        }
        // Cutting through the marker before any test guarantees progress, so each later "continue"
        // is free to abandon the group without looping forever. Everything in front of the marker
        // goes too.
        t.erase(0, p + 6);
        size_t b = t.find(' ');
        if (b == std::string::npos)
            continue;
        const long long idx = Num(t.substr(0, b));
        t.erase(0, b + 1);
        // The range is tested on the wide value, before it is used as an index.
        if (idx < 0 || idx >= kStreams)
            continue;
        size_t close = t.find(']');
        if (close == std::string::npos)
            continue;
        const std::string body = t.substr(0, close);
        t.erase(0, close + 1);
        HvkDCutEntry& e = entries[size_t(idx)];
        std::string v;
        if (!After(body, "use", v))
            continue;
        e.bUse = Num(v) != 0;
        if (!After(body, "area", v))
            continue;
        const long long mode = Num(v);
        // A mode outside -1 to 1 switches the whole area off, including the bUse just read.
        if (mode < -1 || mode > 1) {
            e.nAreaMode = -1;
            e.bUse = false;
            continue;
        }
        e.nAreaMode = int32_t(mode);
        size_t r = body.find("rect(");
        if (r == std::string::npos)
            continue;
        size_t rc = body.find(')', r);
        if (rc == std::string::npos)
            continue;
        const std::string rect = body.substr(r + 5, rc - r - 5);
        e.nLeft = NumAfter(rect, 'L');
        e.nTop = NumAfter(rect, 'T');
        e.nWidth = NumAfter(rect, 'W');
        e.nHeight = NumAfter(rect, 'H');
    }
    // The audio group is found only if it stands behind the last stream group, since the loop has
    // cut away what came before; ToText writes it there.
    size_t a = t.find("[ach");
    if (a != std::string::npos) {
        size_t b = t.find(' ', a + 4);
        if (b != std::string::npos) {
            // Parsed as unsigned 64-bit because a set flag puts the number above the signed 32-bit
            // range. 2147483653 splits into mask 5 and flag 1.
            const uint32_t m = uint32_t(std::strtoull(t.substr(a + 4, b - a - 4).c_str(), nullptr, 10));
            dwAudioMask = m & 0x3FFFFFFFu;
            dwAudioFlag = m >> 31;
        }
    }
}

void CHvkDCutBase::FromTextExt(std::string& t)
{
    size_t p = t.find("[vs");
    if (p == std::string::npos)
        return;
    // The marker is removed even if the rest proves unreadable; FromText relies on the text
    // getting shorter.
    t.erase(0, p + 3);
    size_t b = t.find(' ');
    if (b == std::string::npos)
        return;
    const long long idx = Num(t.substr(0, b));
    t.erase(0, b + 1);
    if (idx < 0 || idx >= kStreams)
        return;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return;
    std::string body = t.substr(0, close);
    t.erase(0, close + 1);
    HvkDCutEntry& e = entries[size_t(idx)];
    std::string v;
    if (!After(body, "us", v))
        return;
    e.bUse = Num(v) != 0;
    size_t at = 0;
    for (;;) {
        size_t ar = body.find("(ar", at);
        // Each "(ar" group is one interval. Those already added stay when a later one has no
        // closing bracket, and further groups for the same stream append to the list.
        if (ar == std::string::npos)
            break;
        size_t ie = body.find(')', ar);
        if (ie == std::string::npos)
            return;
        const std::string ib = body.substr(ar + 3, ie - ar - 3);
        at = ie + 1;
        HvkDCutInterval iv;
        size_t sp = ib.find(' ');
        if (sp == std::string::npos)
            continue;
        const long long kind = Num(ib.substr(0, sp));
        // Out-of-range values are replaced, not refused: kind falls back to 0 and state to 1. An
        // interval with no readable state field is dropped.
        iv.nKind = (kind < 0 || kind > 3) ? 0 : int32_t(kind);
        if (!After(ib, "st", v))
            continue;
        const long long st = Num(v);
        iv.nState = (st < 0 || st > 2) ? 1 : int32_t(st);
        size_t x = ib.find('x');
        while (x != std::string::npos) {
            size_t blank = ib.find(' ', x);
            if (blank == std::string::npos)
                break;
            const std::string r = ib.substr(x + 1, blank - x - 1);
            // The next rectangle is located before this one is parsed, starting from the blank
            // that ends it.
            x = ib.find('x', blank);
            const size_t l = r.find('l');
            int64_t pos = -1;
            if (l != std::string::npos) {
                const std::string hex = r.substr(0, l);
                // strtoull returns 0 for unreadable text as well, so a real zero is recognised by
                // its exact spelling "0". Any other text that yields 0, or all bits set, forces
                // state 1 and ends the list; the interval is still stored with the rectangles read
                // so far.
                if (hex != "0") {
                    const uint64_t u = std::strtoull(hex.c_str(), nullptr, 16);
                    if (u == 0 || u == UINT64_MAX) {
                        iv.nState = 1;
                        break;
                    }
                    pos = int64_t(u);
                } else {
                    pos = 0;
                }
            }
            const int32_t left = NumAfter(r, 'l'), top = NumAfter(r, 't'), w = NumAfter(r, 'w'), h = NumAfter(r, 'h');
            // Width and height turn back into edges: l10 with w100 gives right 110. Without an "l"
            // the position stays -1.
            iv.rects.emplace_back(pos, left, top, left + w, top + h);
        }
        e.intervals.push_back(std::move(iv));
    }
}
