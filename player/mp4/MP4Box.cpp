/*
 * Reads box headers, decides which boxes are containers, and copies or loads their bytes. SetRoot
 * wraps the whole file as a box without a header, so the same code handles top-level and nested
 * boxes. ReadNextChild steps from one child to the next, and CountChildren repeats it to the
 * parent's end to judge whether the content is a box sequence. GetNextCheckedBox is the strict
 * form for callers that already know another child exists.
 */
#include "MP4Box.h"

#include "BeBytes.h"
#include "FileBuf.h"
#include "MuError.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace CMP4 {

namespace {

constexpr uint64_t kMaxContent = uint64_t(1) << 30;

int Malformed(const CBox& out, CBoxReason* reason, const char* text)
{
    if (reason) {
        reason->offset = out.start;
        reason->reason = text;
    }
    return CBox::kReadMalformed;
}

bool ValidTypeByte(uint8_t c)
{
    // Capitals and other bytes fail, so one child with such a type makes its parent count as a
    // leaf when CountChildren is called without allWell.
    return c == ' ' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

bool CBox::IsType(const char* t) const
{
    return std::memcmp(type, t, 4) == 0;
}

bool CBox::SetRoot(CFileBuf* file, CBox& box, ErPr_ERR_DESCR* d)
{
    box.Clear();
    const int64_t size = file->GetFile()->GetFileSize(d);
    if (MuHasError(d))
        return false;
    box.file = file;
    box.size = uint64_t(size);
    box.state = kRoot;
    return true;
}

int CBox::ReadNextChild(const CBox& parent, const CBox& prev, CBox& out, CBoxReason* reason, ErPr_ERR_DESCR* d)
{
    const uint64_t contentEnd = parent.start + parent.size;
    uint64_t at = parent.ContentStart();
    if (prev.state == kBox)
        at = std::min(prev.start + prev.size, contentEnd);
    const uint64_t window = contentEnd > at ? contentEnd - at : 0;
    out.Clear();
    if (window == 0)
        return kReadDone;
    out.file = parent.file;
    out.headerSize = 8;
    out.start = at;
    out.state = kBox;
    if (window < 8)
        return Malformed(out, reason, "TooSmallRestSize1");
    uint8_t head[16];
    if (!out.file->Read(head, int64_t(at), 8, d))
        return kReadError;
    std::memcpy(out.type, head + 4, 4);
    // The size includes the header. With 100 bytes left in the parent, size 0 gives a box of 100,
    // size 1 takes the 64-bit field, and size 120 is malformed.
    uint64_t size = MuBe::U32(head);
    if (size == 0) {
        size = window;
    } else if (size == 1) {
        out.headerSize = 16;
        if (window < 16)
            return Malformed(out, reason, "TooSmallRestSize2");
        if (!out.file->Read(head + 8, int64_t(at + 8), 8, d))
            return kReadError;
        size = MuBe::U64(head + 8);
    }
    out.size = size;
    if (size > window)
        return Malformed(out, reason, "TooSmallRestSize3");
    // Also guarantees progress: an accepted box is at least 8 bytes long, so a loop over children
    // ends.
    if (size < out.headerSize)
        return Malformed(out, reason, "TooSmallBoxSize1");
    if (out.IsType("uuid")) {
        out.headerSize += 16;
        if (size < out.headerSize)
            return Malformed(out, reason, "TooSmallBoxSize2");
        if (!out.file->Read(out.extType, int64_t(at + out.headerSize - 16), 16, d))
            return kReadError;
    }
    // Read for every box with 4 content bytes, whatever its type; version and flags mean something
    // only if the type is a full box.
    if (size >= uint64_t(out.headerSize) + 4) {
        uint8_t vf[4];
        if (!out.file->Read(vf, int64_t(at + out.headerSize), 4, d))
            return kReadError;
        out.version = vf[0];
        out.flags = MuBe::U24(vf + 1);
    }
    return kReadDone;
}

bool CBox::CountChildren(uint32_t& count, bool* allWell, CBoxReason* reason, ErPr_ERR_DESCR* d) const
{
    count = 0;
    CBox child;
    for (;;) {
        const int rc = ReadNextChild(*this, child, child, reason, d);
        if (rc == kReadError)
            return false;
        bool broken = rc == kReadMalformed;
        if (!broken && child.state == kEmpty) {
            if (allWell)
                *allWell = true;
            return true;
        }
        if (!broken && !child.IsTypeValid()) {
            broken = true;
            Malformed(child, reason, "TypeSeemsInvalid");
        }
        if (broken) {
            // Three good children followed by 5 stray bytes give count 3 and allWell false, or
            // count 0 when allWell is null.
            if (allWell)
                *allWell = false;
            else
                count = 0;
            return true;
        }
        ++count;
    }
}

bool CBox::IsTypeValid() const
{
    return std::all_of(type, type + 4, ValidTypeByte);
}

int CBox::ReadData(int flags, uint64_t offset, uint32_t count, void* buffer, ErPr_ERR_DESCR* d)
{
    if (flags & kFromContent)
        offset += headerSize;
    // For a box of size 100 with an 8-byte header, asking for 96 content bytes makes offset 8 and
    // available 92: 92 bytes are read, 4 zeroed, cursor becomes 100 and the result is -1.
    const uint64_t available = size >= offset ? size - offset : 0;
    const auto n = uint32_t(std::min<uint64_t>(available, count));
    if (n > 0 && !file->Read(buffer, int64_t(start + offset), int32_t(n), d))
        return 0;
    cursor = offset + n;
    if (n < count) {
        std::memset(static_cast<uint8_t*>(buffer) + n, 0, count - n);
        return -1;
    }
    return 1;
}

MuBlock CBox::ReadContent(ErPr_ERR_DESCR* d)
{
    const uint64_t len = ContentSize();
    // The limit keeps the length within the 32-bit count ReadData takes and the signed count it
    // passes on.
    MuBlock block = len < kMaxContent ? MuAlloc(size_t(len)) : nullptr;
    if (!block) {
        char text[256];
        MU_FAIL(d, MU_NO_MEMORY, "malloc", Describe(text));
        return nullptr;
    }
    if (ReadData(kFromContent, 0, uint32_t(len), block.get(), d) == 0)
        return nullptr;
    return block;
}

const char* CBox::Describe(char (&buf)[256]) const
{
    char typeText[24];
    bool replaced = false;
    // Unprintable bytes become dots and the type is added in hex: bytes 0, 0, 0, 1 give "....
    // (00000001)".
    for (int i = 0; i < 4; ++i) {
        const bool printable = type[i] >= 32 && type[i] <= 126;
        typeText[i] = printable ? char(type[i]) : '.';
        replaced |= !printable;
    }
    typeText[4] = '\0';
    if (replaced)
        std::snprintf(typeText + 4, sizeof typeText - 4, " (%08X)", MuBe::U32(type));
    const std::string name = file ? file->FileName() : std::string();
    std::snprintf(
        buf, sizeof buf, "[%s] offs %" PRIu64 " size %" PRIu64 " file [%s]", typeText, start, size, name.c_str());
    return buf;
}

bool CBox::CopyTo(int mode, CFileBuf& dest, ErPr_ERR_DESCR* d) const
{
    // The root has no header, so both modes copy the whole file.
    const uint64_t at = mode == 1 ? start : ContentStart();
    return dest.AppendFrom(*file, int64_t(at), start + size - at, d);
}

bool GetNextCheckedBox(const CBox& parent, CBox& child, ErPr_ERR_DESCR* d)
{
    const int rc = CBox::ReadNextChild(parent, child, child, nullptr, d);
    if (rc == CBox::kReadError)
        return false;
    // Running out of children is an error too, so callers compare the parent's child count with
    // the number read before they call.
    if (rc == CBox::kReadDone && child.state == CBox::kBox)
        return true;
    const std::string name = parent.file ? parent.file->FileName() : std::string();
    return MU_FAIL(d, MU_E_FAIL, "CMP4::GetNextCheckedBox", name.c_str());
}

} // namespace CMP4
