/*
 * Packs a SearchImage into one string of bytes and unpacks it again. The bytes carry no field
 * names, so the write and read functions must go through the same fields in the same order; a
 * change on one side needs its match on the other and a new layout number. Numbers are stored in
 * the machine's own byte order, texts as a 32-bit length followed by their bytes. Reading stops at
 * the first value that does not fit, and the output may then be partly filled.
 */
#include "SearchImage.h"

#include <cstring>

namespace {

// An image from a machine with the other byte order shows these four bytes reversed and is refused
// at the start.
constexpr uint32_t kMagic = 0x49535648; // "HVSI"
constexpr uint32_t kFirstLayout = 1;    // without the order flag
constexpr uint32_t kLayout = 2;
constexpr uint32_t kItemsInOrder = 1;

class Writer {
public:
    void U32(uint32_t v) { Raw(&v, sizeof v); }
    void U64(uint64_t v) { Raw(&v, sizeof v); }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void I64(int64_t v) { U64(uint64_t(v)); }
    void Str(const std::string& s)
    {
        U32(uint32_t(s.size()));
        out.append(s);
    }
    std::string out;

private:
    void Raw(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : m_in(bytes) { }
    bool U32(uint32_t& v) { return Num(v); }
    bool U64(uint64_t& v) { return Num(v); }
    bool I32(int32_t& v) { return Num(v); }
    bool I64(int64_t& v) { return Num(v); }
    bool U8(uint8_t& v)
    {
        // Stored as four bytes; a value such as 256 is refused instead of being cut down to 0.
        uint32_t w = 0;
        if (!U32(w) || w > 0xFF)
            return false;
        v = uint8_t(w);
        return true;
    }
    bool Str(std::string& s)
    {
        uint32_t n = 0;
        // m_at never passes the end, so the subtraction cannot wrap, whereas m_at + n could where
        // size_t has 32 bits.
        if (!U32(n) || n > m_in.size() - m_at)
            return false;
        if (n == 0) {
            s.clear(); // most marks have no private note, no attachment (the general copy costs more)
            return true;
        }
        s.assign(m_in.data() + m_at, n);
        m_at += n;
        return true;
    }
    // A count of records of at least minBytes each that the rest can hold.
    bool Count(uint32_t& n, size_t minBytes) { return U32(n) && n <= (m_in.size() - m_at) / minBytes; }
    bool AtEnd() const { return m_at == m_in.size(); }

private:
    // A number of a size known here, so the copy is a load: an image holds some twenty a mark.
    template<class T> bool Num(T& v)
    {
        if (sizeof v > m_in.size() - m_at)
            return false;
        // Copied, since a number that follows a text may sit at an unaligned address.
        std::memcpy(&v, m_in.data() + m_at, sizeof v);
        m_at += sizeof v;
        return true;
    }
    std::string_view m_in;
    size_t m_at = 0;
};

void WriteDock(Writer& w, const CHvkDock& d)
{
    w.I32(d.m_nKind);
    w.I32(d.m_nFormat);
    w.U32(uint32_t(d.m_fields.size()));
    for (const CHvkDockFld& f : d.m_fields) {
        w.U32(f.bUse);
        w.I32(f.nSlot);
        w.I32(f.nType);
        w.U32(f.bReq);
        w.U32(f.bIncl);
        w.U32(f.bHist);
        w.I32(f.nDirLvl);
        w.I32(f.nIndex);
        w.Str(f.strName);
        w.Str(f.strTemplate);
        w.Str(f.strDefault);
        w.U32(uint32_t(f.arrFixed.size()));
        for (const std::string& s : f.arrFixed)
            w.Str(s);
    }
    w.I32(d.m_notes.nUse);
    w.Str(d.m_notes.strTitle);
    w.Str(d.m_notes.strDefault);
    w.Str(d.m_locked.strFirst);
    w.Str(d.m_locked.strSecond);
}

bool ReadDock(Reader& r, CHvkDock& d)
{
    uint32_t n = 0;
    // 48 is the smallest field: eight numbers, three text lengths and a count, twelve times 4
    // bytes. With 480 bytes left, 11 fields are refused before memory is taken for them.
    if (!r.I32(d.m_nKind) || !r.I32(d.m_nFormat) || !r.Count(n, 48))
        return false;
    d.m_fields.assign(n, CHvkDockFld());
    for (CHvkDockFld& f : d.m_fields) {
        uint32_t fixed = 0;
        if (!r.U8(f.bUse) || !r.I32(f.nSlot) || !r.I32(f.nType) || !r.U8(f.bReq) || !r.U8(f.bIncl) || !r.U8(f.bHist)
            || !r.I32(f.nDirLvl) || !r.I32(f.nIndex) || !r.Str(f.strName) || !r.Str(f.strTemplate)
            || !r.Str(f.strDefault) || !r.Count(fixed, 4))
            return false;
        f.arrFixed.assign(fixed, std::string());
        for (std::string& s : f.arrFixed)
            if (!r.Str(s))
                return false;
    }
    return r.I32(d.m_notes.nUse) && r.Str(d.m_notes.strTitle) && r.Str(d.m_notes.strDefault)
        && r.Str(d.m_locked.strFirst) && r.Str(d.m_locked.strSecond);
}

void WriteMark(Writer& w, const CHvkBookMark& m, bool texts)
{
    // Stands in for the four texts when they are held back, leaving a length of 0 in each place so
    // that ReadMark finds the same record shape.
    static const std::string none;
    w.I32(m.nId);
    w.I64(m.nPos);
    w.I64(m.nDataPos);
    w.U64(m.ftCrUtc);
    w.U64(m.ftCrLoc);
    w.Str(texts ? m.strPublNote : none);
    w.Str(texts ? m.strPrivNote : none);
    w.Str(texts ? m.strSpeaker : none);
    w.Str(texts ? m.strAttachName : none);
    w.I32(m.nColor);
    w.U32(m.dwFlags);
    w.U32(m.dwAttachFlags);
    w.I64(m.nAttachSize);
    w.I32(m.nDockType);
    w.I32(m.nPlayMode);
    w.U32(m.bPosUnset ? 1 : 0);
}

bool ReadMark(Reader& r, CHvkBookMark& m)
{
    uint8_t unset = 0;
    if (!r.I32(m.nId) || !r.I64(m.nPos) || !r.I64(m.nDataPos) || !r.U64(m.ftCrUtc) || !r.U64(m.ftCrLoc)
        || !r.Str(m.strPublNote) || !r.Str(m.strPrivNote) || !r.Str(m.strSpeaker) || !r.Str(m.strAttachName)
        || !r.I32(m.nColor) || !r.U32(m.dwFlags) || !r.U32(m.dwAttachFlags) || !r.I64(m.nAttachSize)
        || !r.I32(m.nDockType) || !r.I32(m.nPlayMode) || !r.U8(unset) || unset > 1)
        return false;
    m.bPosUnset = unset != 0;
    return true;
}

// Bytes of the smallest mark: its numbers and four empty texts.
constexpr size_t kMinMarkBytes = 4 + 8 * 4 + 4 * 4 + 4 * 3 + 8 + 4 * 3;

} // namespace

std::string WriteSearchImage(const SearchImage& img)
{
    return WriteSearchImage(img, img.book.marks, nullptr);
}

// marks is written in place of img.book.marks, so a caller can store another list with the same
// header data. textsShown is asked with the index in marks, not the mark's id; when it is null,
// the texts are written.
std::string WriteSearchImage(
    const SearchImage& img, const std::vector<CHvkBookMark>& marks, const std::function<bool(size_t)>& textsShown)
{
    Writer w;
    w.U32(kMagic);
    w.U32(kLayout);
    w.U32(img.itemsInOrder ? kItemsInOrder : 0);
    w.U32(img.version);
    w.U32(img.wave.nSamplesPerSec);
    w.U32(img.wave.nAvgBytesPerSec);
    w.U32(img.wave.nBlockAlign);
    w.U64(img.dataLen);
    WriteDock(w, img.dock);
    w.Str(img.notes.strNote);
    w.U32(uint32_t(img.notes.items.size()));
    for (const HvkFNoteItem& e : img.notes.items) {
        w.Str(e.strName);
        w.Str(e.strValue);
    }
    w.I32(img.book.nEditVer);
    w.U32(uint32_t(marks.size()));
    for (size_t i = 0; i < marks.size(); ++i)
        WriteMark(w, marks[i], !textsShown || textsShown(i));
    // w.out is a member, so without the move the return would copy the whole image.
    return std::move(w.out);
}

bool ReadSearchImage(std::string_view bytes, SearchImage* out)
{
    Reader r(bytes);
    SearchImage& img = *out;
    // The output may be reused, and the loop below can only set these flags to true.
    img.book.bHasEvents = img.book.bHasSealMarks = false;
    img.book.ClearChanges();
    uint32_t magic = 0, layout = 0, flags = 0, align = 0, notes = 0, marks = 0;
    // The flags word exists in layout 2; for layout 1 the chain skips it, flags stays 0 and
    // itemsInOrder becomes false.
    if (!r.U32(magic) || magic != kMagic || !r.U32(layout) || (layout != kLayout && layout != kFirstLayout)
        || (layout == kLayout && (!r.U32(flags) || (flags & ~kItemsInOrder) != 0)))
        return false;
    img.itemsInOrder = (flags & kItemsInOrder) != 0;
    // align must fit the 16 bits of nBlockAlign. The 8 is the smallest note item, two text
    // lengths.
    if (!r.U32(img.version) || !r.U32(img.wave.nSamplesPerSec) || !r.U32(img.wave.nAvgBytesPerSec) || !r.U32(align)
        || align > 0xFFFF || !r.U64(img.dataLen) || !ReadDock(r, img.dock) || !r.Str(img.notes.strNote)
        || !r.Count(notes, 8))
        return false;
    img.wave.nBlockAlign = uint16_t(align);
    img.notes.items.assign(notes, HvkFNoteItem());
    for (HvkFNoteItem& e : img.notes.items)
        if (!r.Str(e.strName) || !r.Str(e.strValue))
            return false;
    // kMinMarkBytes comes to 84, so with 840 bytes left a count of 11 fails before the resize.
    if (!r.I32(img.book.nEditVer) || !r.Count(marks, kMinMarkBytes))
        return false;
    img.book.marks.resize(marks);
    for (CHvkBookMark& m : img.book.marks) {
        if (!ReadMark(r, m))
            return false;
        const uint32_t k = m.Kind();
        // Worked out from the marks rather than stored: kinds 1 to 4, 11 and 12 count as events, 6
        // and 7 as seal marks, and kind 5 as neither.
        if ((k >= 1 && k <= 4) || k == 11 || k == 12)
            img.book.bHasEvents = true;
        if (k == 6 || k == 7)
            img.book.bHasSealMarks = true;
    }
    // Bytes left over give false, although the output is already filled by then.
    return r.AtEnd();
}
