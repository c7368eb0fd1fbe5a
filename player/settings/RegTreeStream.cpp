// The stream form of value trees (settings transfer files) and the stored form of enciphered
// items. Streams are outside input: every count and length is checked against the bytes left,
// in 64-bit arithmetic, before anything is allocated, and nesting is bounded.
#include "Des.h"
#include "RegNode.h"
#include "RegTreeNames.h"
#include "RegValue.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Smallest record of each kind's item: a node record, a number, a text's zero, a count.
int64_t MinItemSize(int32_t kind)
{
    // The default covers texts; LoadRecord refuses unknown kinds before it asks for a size.
    switch (kind) {
    case kRegKindKey: return 8;
    case kRegKindInt:
    case kRegKindBin:
    case kRegKindBinx: return 4;
    default: return 1;
    }
}
constexpr int64_t kMinValueRecord = 9; // kind, count, the name's zero

// Target of a save: a memory buffer, a file, or neither, in which case bytes are only counted. The
// buffer wins when both are given. The position advances alike in all three cases, so one walk
// over the tree serves both for writing and for measuring.
class StreamOut {
public:
    StreamOut(uint8_t* buf, int64_t size, FILE* f)
        : m_Buf(buf && size > 0 ? buf : nullptr), m_Size(size), m_File(m_Buf ? nullptr : f)
    { }
    bool Put(const void* p, int64_t n)
    {
        // Empty items end here, before their data pointer, which may be null, reaches memcpy or
        // fwrite.
        if (n <= 0)
            return true;
        if (m_Buf) {
            // Compared with the room left instead of adding to the position, which could overflow.
            // A block that does not fit is not written at all.
            if (n > m_Size - m_Pos)
                return false;
            std::memcpy(m_Buf + m_Pos, p, static_cast<size_t>(n));
        } else if (m_File) {
            if (std::fwrite(p, 1, static_cast<size_t>(n), m_File) != static_cast<size_t>(n))
                return false;
        }
        m_Pos += n;
        return true;
    }
    bool Be32(uint32_t v)
    {
        uint8_t b[4];
        RegStoreBe32(b, v);
        return Put(b, 4);
    }
    int64_t Pos() const { return m_Pos; }

private:
    uint8_t* m_Buf;
    int64_t m_Size;
    FILE* m_File;
    int64_t m_Pos = 0;
};

// Declared ahead because nodes and key values save each other in turn.
int64_t SaveNode(const CRegNode& node, StreamOut& out, const char* keyText, int keyLen);

// Writes kind, count, the name with its zero and then the items, and returns the length. An
// integer value "A" with one number takes 4 + 4 + 2 + 4 = 14 bytes. After an error the output
// keeps the bytes written so far, so a negative result means the target is incomplete.
int64_t SaveValue(const CRegValue& v, StreamOut& out, const char* keyText, int keyLen, uint32_t cipherMode)
{
    const int32_t kind = v.GetKind();
    if (kind != kRegKindKey && kind != kRegKindInt && kind != kRegKindStr && kind != kRegKindBin
        && kind != kRegKindBinx)
        return -2;
    const int64_t start = out.Pos();
    const int32_t count = v.GetCount();
    const char* name = v.GetName() ? v.GetName() : "";
    if (!out.Be32(static_cast<uint32_t>(kind)) || !out.Be32(static_cast<uint32_t>(count))
        || !out.Put(name, static_cast<int64_t>(std::strlen(name)) + 1))
        return -1;
    std::vector<uint8_t> stored;
    for (int32_t i = 0; i < count; ++i) {
        switch (kind) {
        case kRegKindKey:
            if (const CRegNode* n = v.GetNode(i)) {
                if (int64_t r = SaveNode(*n, out, keyText, keyLen); r < 0)
                    return r;
            } else if (!out.Be32(0) || !out.Be32(0)) {
                return -1;
            }
            break;
        case kRegKindInt:
            if (!out.Be32(static_cast<uint32_t>(v.GetInt(i))))
                return -1;
            break;
        case kRegKindStr: {
            // A null text is written as a lone zero and loads as an empty text.
            const char* s = v.GetStr(i);
            if (!out.Put(s ? s : "", s ? static_cast<int64_t>(std::strlen(s)) + 1 : 1))
                return -1;
            break;
        }
        case kRegKindBin: {
            const RegBinItem* b = v.GetBin(i);
            if (!out.Be32(static_cast<uint32_t>(b->Count())) || !out.Put(b->bytes.data(), b->Count()))
                return -1;
            break;
        }
        case kRegKindBinx: {
            const RegBinItem* b = v.GetBin(i);
            // Runs even when only counting, as the stored length follows from the cipher mode. Its
            // error codes, -1 and -2, are passed on unchanged.
            const int32_t n = EncipherItem(b->bytes.data(), b->Count(), stored, keyText, keyLen, cipherMode);
            if (n < 0)
                return n;
            if (!out.Be32(static_cast<uint32_t>(n)) || !out.Put(stored.data(), n))
                return -1;
            break;
        }
        }
    }
    return out.Pos() - start;
}

int64_t SaveNode(const CRegNode& node, StreamOut& out, const char* keyText, int keyLen)
{
    const int64_t start = out.Pos();
    // The mode is stored with the node because the value records do not carry it; the loader needs
    // it before the first enciphered item.
    if (!out.Be32(static_cast<uint32_t>(node.GetCount())) || !out.Be32(node.GetCipherMode()))
        return -1;
    for (RegValueLink* l = node.GetFirst(); l; l = l->next) {
        if (!l->value)
            continue;
        if (int64_t r = SaveValue(*l->value, out, keyText, keyLen, node.GetCipherMode()); r < 0)
            return r;
    }
    return out.Pos() - start;
}

// Reads the bytes a load from a C stream works on: size bytes, or with size 0 the rest of the
// stream. Never allocates more than the stream holds when it can be measured.
bool ReadStream(FILE* f, int64_t size, std::vector<uint8_t>& data, int64_t* start)
{
    *start = ftello(f);
    // Stays -1 when the stream cannot seek, such as a pipe.
    int64_t rest = -1;
    if (*start >= 0 && fseeko(f, 0, SEEK_END) == 0) {
        rest = ftello(f) - *start;
        fseeko(f, *start, SEEK_SET);
    }
    // Without a size the length of the rest is the only measure, so a stream that cannot seek, or
    // is at its end, fails here. With a size, more than the rest is refused before anything is
    // allocated.
    if (size <= 0) {
        if (rest <= 0)
            return false;
        size = rest;
    } else if (rest >= 0 && size > rest) {
        return false;
    }
    data.clear();
    // Reading in steps of 65536 bytes lets the buffer grow only as data really arrives, which
    // matters when the stream could not be measured and the size is merely claimed.
    constexpr int64_t kChunk = 1 << 16;
    while (static_cast<int64_t>(data.size()) < size) {
        const int64_t n = std::min(kChunk, size - static_cast<int64_t>(data.size()));
        const size_t at = data.size();
        data.resize(at + static_cast<size_t>(n));
        if (std::fread(data.data() + at, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n))
            return false;
    }
    return true;
}

// Puts the stream back behind the consumed bytes.
void Reposition(FILE* f, int64_t start, int64_t consumed)
{
    // A load may have read far past its record, so the next reader needs the position set back. A
    // failed load has a negative count and leaves the position where reading ended.
    if (start >= 0 && consumed >= 0)
        fseeko(f, start + consumed, SEEK_SET);
}

} // namespace

// Mode 0 copies the item. Mode 1 puts its length in front as four big-endian bytes, fills up with
// zeros to a multiple of 8, the DES block size, and enciphers the whole. Returns the stored
// length, -1 when that exceeds 32 bits signed, or -2 for another mode.
int32_t EncipherItem(const uint8_t* plain, int32_t count, std::vector<uint8_t>& out, const char* keyText, int keyLen,
    uint32_t cipherMode)
{
    const int32_t len = count > 0 && plain ? count : 0;
    if (cipherMode == 0) {
        out.assign(plain, plain + len);
        return len;
    }
    if (cipherMode != 1)
        return -2;
    // Rounds the length and its 4-byte prefix up to full blocks: 0 and 4 bytes give 8, 5 bytes
    // give 16. In 64 bits a length near the limit cannot overflow.
    const int64_t stored = (static_cast<int64_t>(len) + 4 + 7) / 8 * 8;
    if (stored > std::numeric_limits<int32_t>::max())
        return -1;
    out.assign(static_cast<size_t>(stored), 0);
    RegStoreBe32(out.data(), static_cast<uint32_t>(len));
    if (len)
        std::memcpy(out.data() + 4, plain, static_cast<size_t>(len));
    // At most the first 8 bytes of the key text count, and a shorter text is filled up with zeros.
    // DecipherItem has to build the key in the same way.
    uint8_t key[8] = {};
    if (keyText && keyLen > 0)
        std::memcpy(key, keyText, static_cast<size_t>(std::min(keyLen, 8)));
    uint8_t nibbles[16];
    DesToNibbles(key, nibbles);
    DesEncipher(out.data(), out.data(), nibbles, static_cast<int32_t>(stored));
    return static_cast<int32_t>(stored);
}

int32_t DecipherItem(const uint8_t* stored, int32_t count, std::vector<uint8_t>& out, const char* keyText, int keyLen,
    uint32_t cipherMode)
{
    if (cipherMode == 0) {
        const int32_t len = count > 0 && stored ? count : 0;
        out.assign(stored, stored + len);
        return len;
    }
    if (cipherMode != 1)
        return -2;
    if (count <= 0 || count % 8 != 0 || !stored)
        return -1; // never written by the store: a damaged item
    // Deciphering works in place, so it needs a copy of the caller's read-only bytes.
    std::vector<uint8_t> block(stored, stored + count);
    uint8_t key[8] = {};
    if (keyText && keyLen > 0)
        std::memcpy(key, keyText, static_cast<size_t>(std::min(keyLen, 8)));
    uint8_t nibbles[16];
    DesToNibbles(key, nibbles);
    DesDecipher(block.data(), block.data(), nibbles, count);
    // With 16 stored bytes, a length of 5 gives 5 bytes back and drops the padding; a length of
    // 5000 gives the 12 bytes behind the prefix. The block has at least 8 bytes here, so count - 4
    // stays positive.
    int64_t len = static_cast<int32_t>(RegLoadBe32(block.data()));
    // A count that does not fit (a wrong key gives noise) takes the whole block; an item
    // that was empty stays empty.
    if (len < 0 || len > count - 4)
        len = count - 4;
    out.assign(block.begin() + 4, block.begin() + 4 + len);
    return static_cast<int32_t>(len);
}

int64_t CRegNode::LoadRecord(const uint8_t* data, int64_t size, const char* keyText, int keyLen, int depth)
{
    // The outermost record has depth 0 and each key value adds one, which bounds the recursion and
    // so the stack.
    if (depth > kRegStreamMaxDepth || size < 4)
        return -1;
    const auto count = static_cast<int32_t>(RegLoadBe32(data));
    // Every value takes at least 9 bytes, so 28 bytes leave room for 20 / 9 = 2 values, and a
    // count of 3 is refused without reading any.
    if (count < 0 || size - 4 < 4 || (size - 8) / kMinValueRecord < count)
        return -1;
    // Replaces the node's own mode, also when it already holds values. An unknown mode is accepted
    // here and refused only when an enciphered item needs it.
    m_CipherMode = RegLoadBe32(data + 4);
    int64_t pos = 8;
    for (int32_t i = 0; i < count; ++i) {
        auto v = std::make_unique<CRegValue>();
        const int64_t r = v->LoadRecord(data + pos, size - pos, keyText, keyLen, m_CipherMode, depth);
        if (r < 0)
            return r;
        pos += r;
        // Values loaded before a bad record stay in the node. Of two records with the same name
        // the later one remains, since Add destroys the earlier.
        Add(std::move(v));
    }
    return pos;
}

int64_t CRegValue::LoadRecord(
    const uint8_t* data, int64_t size, const char* keyText, int keyLen, uint32_t cipherMode, int depth)
{
    if (size < 8)
        return -1;
    const auto kind = static_cast<int32_t>(RegLoadBe32(data));
    const auto count = static_cast<int32_t>(RegLoadBe32(data + 4));
    if (count < 0)
        return -1;
    // The search ends with the data, so a name without its zero is refused instead of being read
    // past the end.
    const auto* nameEnd = static_cast<const uint8_t*>(std::memchr(data + 8, 0, static_cast<size_t>(size - 8)));
    if (!nameEnd)
        return -1;
    const std::string name(reinterpret_cast<const char*>(data + 8), static_cast<size_t>(nameEnd - (data + 8)));
    if (kind != kRegKindKey && kind != kRegKindInt && kind != kRegKindStr && kind != kRegKindBin
        && kind != kRegKindBinx)
        return -2;
    int64_t pos = (nameEnd - data) + 1;
    // Five integers need 20 bytes behind the name; with fewer left the count is refused before any
    // item is stored.
    if ((size - pos) / MinItemSize(kind) < count)
        return -1;

    // Up to here a bad record leaves the value unchanged. From here on an error leaves it with the
    // items loaded so far.
    FreeItems();
    SetName(name.c_str());
    m_Kind = kind;
    std::vector<uint8_t> plain;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t left = size - pos;
        const uint8_t* p = data + pos;
        switch (kind) {
        case kRegKindKey: {
            auto node = std::make_unique<CRegNode>();
            // A nested node reads its own cipher mode from its record, so the one passed in serves
            // only the items directly in this value.
            const int64_t r = node->LoadRecord(p, left, keyText, keyLen, depth + 1);
            if (r < 0)
                return r;
            pos += r;
            AdoptNode(std::move(node));
            break;
        }
        case kRegKindInt:
            if (left < 4)
                return -1;
            m_Ints.push_back(static_cast<int32_t>(RegLoadBe32(p)));
            pos += 4;
            break;
        case kRegKindStr: {
            const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(left)));
            if (!end)
                return -1;
            m_Strs.emplace_back(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p)));
            pos += (end - p) + 1;
            break;
        }
        case kRegKindBin:
        case kRegKindBinx: {
            if (left < 4)
                return -1;
            const auto len = static_cast<int32_t>(RegLoadBe32(p));
            // The 4 bytes are taken off the room left instead of being added to len, which could
            // overflow near the 32-bit limit.
            if (len < 0 || left - 4 < len)
                return -1;
            RegBinItem item;
            if (kind == kRegKindBin) {
                item.bytes.assign(p + 4, p + 4 + len);
            } else {
                const int32_t r = DecipherItem(p + 4, len, plain, keyText, keyLen, cipherMode);
                if (r < 0)
                    return r == -2 ? -2 : -1;
                item.bytes.swap(plain);
            }
            m_Bins.push_back(std::move(item));
            // Advances by the stored length, not the plain one: 5 plain bytes under mode 1 occupy
            // 4 + 16 = 20 bytes.
            pos += 4 + static_cast<int64_t>(len);
            break;
        }
        }
    }
    return pos;
}

int64_t CRegNode::Save(uint8_t* buf, int64_t size, FILE* f, const char* keyText, int keyLen) const
{
    StreamOut out(buf, size, f);
    return SaveNode(*this, out, keyText, keyLen);
}

int64_t CRegNode::GetStreamSize(const char* keyText, int keyLen) const
{
    // Saves without a target, so the result is what a real save would return, negative codes
    // included; check it before using it as a buffer size.
    return Save(nullptr, 0, nullptr, keyText, keyLen);
}

int64_t CRegNode::Load(const uint8_t* buf, int64_t size, FILE* f, const char* keyText, int keyLen)
{
    if (buf && size > 0)
        return LoadRecord(buf, size, keyText, keyLen, 0);
    // With neither a buffer nor a file there is nothing to load, which counts as 0 bytes and not
    // as an error.
    if (!f)
        return 0;
    std::vector<uint8_t> data;
    int64_t start = 0;
    if (!ReadStream(f, size, data, &start))
        return -1;
    const int64_t r = LoadRecord(data.data(), static_cast<int64_t>(data.size()), keyText, keyLen, 0);
    // Bytes behind the record stay unread for the caller, so several records can follow each other
    // in one file.
    Reposition(f, start, r);
    return r;
}

int64_t CRegNode::TransferBuf(int save, uint8_t* buf, int64_t size, const char* keyText, int keyLen)
{
    // Saving with a null buffer only returns the length needed; loading from one returns 0.
    return save ? Save(buf, size, nullptr, keyText, keyLen) : Load(buf, size, nullptr, keyText, keyLen);
}

int64_t CRegNode::TransferFile(int save, FILE* f, const char* keyText, int keyLen)
{
    return save ? Save(nullptr, 0, f, keyText, keyLen) : Load(nullptr, 0, f, keyText, keyLen);
}

int64_t CRegValue::Save(uint8_t* buf, int64_t size, FILE* f, const char* keyText, int keyLen, uint32_t cipherMode) const
{
    StreamOut out(buf, size, f);
    return SaveValue(*this, out, keyText, keyLen, cipherMode);
}

int64_t CRegValue::GetStreamSize(const char* keyText, int keyLen, uint32_t cipherMode) const
{
    return Save(nullptr, 0, nullptr, keyText, keyLen, cipherMode);
}

// A value record does not contain a cipher mode, so the caller must pass the one used for saving.
// Key values need it only for their kind of record above; the nodes in them bring their own.
int64_t CRegValue::Load(const uint8_t* buf, int64_t size, FILE* f, const char* keyText, int keyLen, uint32_t cipherMode)
{
    if (buf && size > 0)
        return LoadRecord(buf, size, keyText, keyLen, cipherMode, 0);
    if (!f)
        return 0;
    std::vector<uint8_t> data;
    int64_t start = 0;
    if (!ReadStream(f, size, data, &start))
        return -1;
    const int64_t r = LoadRecord(data.data(), static_cast<int64_t>(data.size()), keyText, keyLen, cipherMode, 0);
    Reposition(f, start, r);
    return r;
}

int64_t CRegValue::TransferBuf(
    int save, uint8_t* buf, int64_t size, const char* keyText, int keyLen, uint32_t cipherMode)
{
    return save ? Save(buf, size, nullptr, keyText, keyLen, cipherMode)
                : Load(buf, size, nullptr, keyText, keyLen, cipherMode);
}

int64_t CRegValue::TransferFile(int save, FILE* f, const char* keyText, int keyLen, uint32_t cipherMode)
{
    return save ? Save(nullptr, 0, f, keyText, keyLen, cipherMode) : Load(nullptr, 0, f, keyText, keyLen, cipherMode);
}
