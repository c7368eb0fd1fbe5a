/*
 * Keeps the path from the file's root to a current box, one entry per depth, and uses it to
 * search, walk or write the box tree. Each entry remembers how many children of its parent were
 * read, so FindBox and GetNextBoxInTree can resume instead of starting over. For writing,
 * BeginWriteBox puts a header with an unfinished size at the end of the file and EndWriteBox fills
 * it in, so the calls must nest. A stack must be set on a file before its first BeginWriteBox, and
 * it stays with that file until Reset.
 */
#include "MP4BStack.h"

#include "BeBytes.h"
#include "FileBuf.h"
#include "MuError.h"

#include <cstring>

namespace CMP4 {

void CBStack::Reset()
{
    capacity = kCapacity;
    level = -1;
    for (Entry& e : entries)
        e = Entry();
}

void CBStack::ClearAboveLevel()
{
    // An emptied entry has ordinal 0 and no box, which makes the next scan at that depth start at
    // the parent's first child.
    for (int i = level + 1; i < capacity; ++i)
        entries[i] = Entry();
}

bool CBStack::StackFault(ErPr_ERR_DESCR* d) const
{
    const CFileBuf* file = entries[0].box.file;
    return MU_FAIL(d, MU_E_FAIL, "CMP4::CBStack", file ? file->FileName().c_str() : "");
}

bool CBStack::InitFromFile(CFileBuf* file, ErPr_ERR_DESCR* d)
{
    Reset();
    Entry& root = entries[0];
    // A failure here leaves level at -1, so the next search or walk tries the setup again.
    if (!CBox::SetRoot(file, root.box, d) || !root.box.CountChildren(root.childCount, nullptr, nullptr, d))
        return false;
    root.ordinal = 1;
    root.matched = 1;
    level = 0;
    return true;
}

// Scans the children of entry i-1 from entry i onwards for the occurrence of the step.
bool CBStack::ScanFor(int i, const CPathStep& step, bool& found, ErPr_ERR_DESCR* d)
{
    found = false;
    const Entry& parent = entries[i - 1];
    Entry& k = entries[i];
    // Compares siblings left with matches still needed, signed so that neither difference wraps.
    // With 5 children, 4 read, 1 match so far and occurrence 3 wanted, 1 < 2 ends the scan without
    // reading.
    if (int64_t(parent.childCount) - k.ordinal < int64_t(step.occurrence) - k.matched)
        return true; // too few siblings remain
    while (k.ordinal < parent.childCount) {
        if (!GetNextCheckedBox(parent.box, k.box, d))
            return false;
        ++k.ordinal;
        if (k.box.IsType(step.type) && ++k.matched == step.occurrence) {
            found = true;
            return k.box.CountChildren(k.childCount, nullptr, nullptr, d);
        }
    }
    return true;
}

bool CBStack::FindBox(CFileBuf* file, ErPr_ERR_DESCR* d, std::span<const CPathStep> path)
{
    if (path.size() > size_t(kCapacity - 1))
        return StackFault(d);
    if (level < 0 && !InitFromFile(file, d))
        return false;
    int i = 1;
    for (; i < capacity && size_t(i) <= path.size() && path[i - 1].type; ++i) {
        const CPathStep& step = path[i - 1];
        // The entry is left from an earlier search. Going from trak 1 to trak 2 keeps moov,
        // resumes the trak scan after the first one, and scans tkhd afresh; a different type or an
        // earlier occurrence restarts the scan at this depth.
        if (level >= i) {
            const Entry& k = entries[i];
            if (!k.box.IsType(step.type) || step.occurrence < k.matched)
                level = i - 1;
            else if (step.occurrence > k.matched)
                level = i;
            else
                continue; // already satisfied by the earlier search
        }
        if (level == i - 1)
            ClearAboveLevel();
        bool found = false;
        if (!ScanFor(i, step, found, d))
            return false;
        if (!found)
            break;
        level = i;
    }
    level = i - 1;
    return true;
}

bool CBStack::GetNextBoxInTree(CFileBuf* file, ErPr_ERR_DESCR* d)
{
    if (level < 0 && !InitFromFile(file, d))
        return false;
    // Descends into the current box if it has children. At level 0 this starts the walk, so a call
    // after the walk has ended begins it again from the first child.
    if (entries[level].childCount > 0 && level + 1 < capacity) {
        ++level;
        entries[level] = Entry();
    }
    while (level > 0) {
        const Entry& parent = entries[level - 1];
        Entry& k = entries[level];
        // Climbs until some parent still has unread children; reaching level 0 ends the walk.
        if (parent.childCount != k.ordinal) {
            if (!GetNextCheckedBox(parent.box, k.box, d))
                return false;
            ++k.ordinal;
            k.matched = k.ordinal == 1 ? 1 : 0;
            break;
        }
        --level;
    }
    Entry& k = entries[level];
    // There is no entry for children of a box this deep, so it is given none.
    if (level == capacity - 1) {
        k.childCount = 0;
        return true;
    }
    if (level >= 1)
        return k.box.CountChildren(k.childCount, nullptr, nullptr, d);
    return true;
}

bool CBStack::BeginWriteBox(const char* type, const uint8_t* ext, uint32_t flags, ErPr_ERR_DESCR* d)
{
    if (level < 0 || level + 1 >= capacity)
        return StackFault(d);
    CFileBuf* file = entries[0].box.file;
    int64_t pos = file->GetFile()->GetFileSize(d);
    // GetFileSize returns 0 both for an empty file and on failure, so only d tells them apart.
    if (MuHasError(d))
        return false;
    static const uint8_t kFree[8] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
    // The empty "free" box is the 8 bytes EndWriteBox can later take over for a longer header; if
    // they are not needed it remains a valid box.
    if ((flags & kReserveLarge) && !file->Write(kFree, pos, 8, d))
        return false;
    if (flags & kReserveLarge)
        pos += 8;
    Entry& e = entries[level + 1];
    e = Entry();
    std::memcpy(e.box.type, type, 4);
    e.box.file = file;
    e.box.headerSize = 8;
    e.box.start = uint64_t(pos);
    e.box.state = CBox::kBox;
    e.largeSize = flags & kReserveLarge;
    uint8_t head[24] = {};
    std::memcpy(head + 4, type, 4);
    if (e.box.IsType("uuid")) {
        if (ext)
            std::memcpy(e.box.extType, ext, 16);
        std::memcpy(head + 8, e.box.extType, 16);
        e.box.headerSize = 24;
    }
    if (!file->Write(head, pos, e.box.headerSize, d))
        return false;
    ++level;
    return true;
}

bool CBStack::EndWriteBox(const char* /*type*/, ErPr_ERR_DESCR* d)
{
    if (level < 1 || level >= capacity)
        return StackFault(d);
    Entry& e = entries[level];
    CBox& b = e.box;
    CFileBuf* file = b.file;
    const int64_t end = file->GetFile()->GetFileSize(d);
    if (MuHasError(d))
        return false;
    const uint64_t size = uint64_t(end) - b.start;
    if (size < (uint64_t(1) << 32)) {
        uint8_t field[4];
        MuBe::PutU32(field, uint32_t(size));
        if (!file->Write(field, int64_t(b.start), 4, d))
            return false;
        b.size = size;
    } else if (e.largeSize & kReserveLarge) {
        // The header moves back over the "free" box. A box of 4 GiB counted from its old start
        // gets size 4 GiB + 8, with the 64-bit size overwriting the old 8-byte header; content
        // stays where it is.
        uint8_t head[16] = {0, 0, 0, 1};
        std::memcpy(head + 4, b.type, 4);
        MuBe::PutU64(head + 8, size + 8);
        if (!file->Write(head, int64_t(b.start - 8), 16, d))
            return false;
        b.start -= 8;
        b.headerSize += 8;
        b.size = size + 8;
    } else {
        return MU_FAIL(d, MU_NO_MEMORY, "CMP4::CBStack::EndWriteBox", file->FileName().c_str());
    }
    if (!file->GetFile()->SeekFromEnd(0, d))
        return false;
    ++entries[level - 1].childCount;
    --level;
    return true;
}

bool ReadTrackId(CBox& tkhd, uint32_t& id, ErPr_ERR_DESCR* d)
{
    const bool v0 = tkhd.version == 0;
    const uint32_t need = v0 ? 84 : 96;
    if (tkhd.ContentSize() < need) {
        char text[256];
        return MU_FAIL(d, MU_E_FAIL,
            v0 ? "CMP4::FindTrkInFileById-TooShort_tkhd_0" : "CMP4::FindTrkInFileById-TooShort_tkhd_1",
            tkhd.Describe(text));
    }
    uint8_t content[96];
    if (tkhd.ReadData(CBox::kFromContent, 0, need, content, d) == 0)
        return false;
    // Version 1 stores the two times before the id in 8 bytes each instead of 4: 4 + 2 * 4 = 12,
    // or 4 + 2 * 8 = 20.
    id = MuBe::U32(content + (v0 ? 12 : 20));
    return true;
}

int FindTrkInFileById(CFileBuf* file, CBStack& stack, uint32_t trackId, ErPr_ERR_DESCR* d)
{
    for (uint32_t b = 1;; ++b) {
        // Asking for trak b = 1, 2, 3 in turn lets each search continue from the last. A level
        // below 3 means no further trak, or one without a tkhd, and ends the search.
        if (!stack.FindBox(file, d, {{"moov", 1}, {"trak", b}, {"tkhd", 1}}))
            return 0;
        if (stack.level != 3)
            return -1;
        uint32_t id = 0;
        if (!ReadTrackId(stack.entries[3].box, id, d))
            return 0;
        if (id == trackId)
            return int(b);
    }
}

} // namespace CMP4
