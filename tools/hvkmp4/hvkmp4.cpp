// hvkmp4: the player's MP4 layer from the command line.
//   hvkmp4 boxes FILE           the box tree, one box a line: depth, type, offset, size
//   hvkmp4 tracks FILE          per track: id, samples, chunks, sync samples, duration units
//   hvkmp4 prepare SRC DST [FLAGS]
//                               writes DST with "moov" in front (FLAGS as a number, 0x103
//                               unless given, as exports use) and prints the result name
// Exit status: 0 done (prepare: results 1 and 2), 1 refused or failed, 2 wrong use.
#include "FileBuf.h"
#include "FileMuPltf.h"
#include "MP4BStack.h"
#include "MP4TblBox.h"
#include "PrepMP4forInet.h"
#include "StdClasses2.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Log lines of the preparation go to standard error.
class CStderrSink : public CReleaseModeDebug {
public:
    void Output(int32_t, const char* text) override { std::fprintf(stderr, "%s\n", text); }
};

int Report(const ErPr_ERR_DESCR& e)
{
    std::fprintf(stderr, "hvkmp4: %s(%s): %s (%s)\n", e.function, e.argument, e.sysText, e.codeText);
    return 1;
}

std::string TypeText(const CMP4::CBox& box)
{
    char text[256];
    box.Describe(text);
    const char* end = std::strchr(text, ']');
    return std::string(text + 1, end ? size_t(end - text - 1) : 0);
}

// A file opened for reading through a read window.
struct Input {
    bool Open(const char* name, ErPr_ERR_DESCR& e)
    {
        if (!file.Open(name, CFileMuPltf::kReadOnly, &e))
            return false;
        buf.Attach(&file, 256);
        return true;
    }
    CFileMuPltf file;
    CFileBuf buf;
};

int Boxes(const char* name)
{
    ErPr_ERR_DESCR e;
    Input in;
    if (!in.Open(name, e))
        return Report(e);
    CFileBuf& buf = in.buf;
    CMP4::CBStack walk;
    for (;;) {
        if (!walk.GetNextBoxInTree(&buf, &e))
            return Report(e);
        if (walk.level == 0)
            return 0;
        const CMP4::CBox& box = walk.entries[walk.level].box;
        std::printf("%*s%s offs %" PRIu64 " size %" PRIu64 " header %u\n", 2 * (walk.level - 1), "",
            TypeText(box).c_str(), box.start, box.size, box.headerSize);
    }
}

// Reads one table of track i into reader; false when the track has none.
template<class Reader>
bool ReadTable(CFileBuf& buf, CMP4::CBStack& st, int i, const char* type, Reader& reader, ErPr_ERR_DESCR& e)
{
    if (!st.FindBox(&buf, &e, {{"moov", 1}, {"trak", uint32_t(i)}, {"mdia", 1}, {"minf", 1}, {"stbl", 1}, {type, 1}}))
        return false;
    if (st.level != 6)
        return false;
    if constexpr (requires { reader.ReadAndCheck(st.entries[6].box, 0, &e); })
        return reader.ReadAndCheck(st.entries[6].box, 0, &e);
    else
        return reader.ReadAndCheckBase(st.entries[6].box, 0, &e);
}

uint32_t TrackId(CFileBuf& buf, CMP4::CBStack& st, int i, ErPr_ERR_DESCR& e)
{
    uint32_t id = 0;
    if (st.FindBox(&buf, &e, {{"moov", 1}, {"trak", uint32_t(i)}, {"tkhd", 1}}) && st.level == 3)
        CMP4::ReadTrackId(st.entries[3].box, id, &e);
    return id;
}

int Tracks(const char* name)
{
    ErPr_ERR_DESCR e;
    Input in;
    if (!in.Open(name, e))
        return Report(e);
    CFileBuf& buf = in.buf;
    CMP4::CBStack st;
    for (int i = 1;; ++i) {
        if (!st.FindBox(&buf, &e, {{"moov", 1}, {"trak", uint32_t(i)}}))
            return Report(e);
        if (st.level < 2)
            return 0;
        const uint32_t id = TrackId(buf, st, i, e);
        CMP4::CBStack byId;
        const int found = CMP4::FindTrkInFileById(&buf, byId, id, &e);
        CMP4::TblBoxEx_stsz stsz;
        CMP4::TblBoxEx_stco stco;
        CMP4::TblBoxEx_co64 co64;
        CMP4::TblBoxEx_stss stss;
        CMP4::TblBoxEx_stts stts;
        ReadTable(buf, st, i, "stsz", stsz, e);
        const bool has32 = ReadTable(buf, st, i, "stco", stco, e);
        const bool has64 = ReadTable(buf, st, i, "co64", co64, e);
        const bool hasSync = ReadTable(buf, st, i, "stss", stss, e);
        ReadTable(buf, st, i, "stts", stts, e);
        uint64_t units = 0;
        uint32_t syncs = 0;
        for (uint32_t s = 0; s < stts.TotalSamples(); ++s) {
            const uint8_t* entry = stts.GetEntryForSample(s);
            units += entry ? MuBe::U32(entry + 4) : 0;
            syncs += stss.IsSyncSample(s) ? 1 : 0;
        }
        std::printf("track %d id %u (found as %d) samples %u chunks %u%s sync %u%s duration %" PRIu64 "\n", i, id,
            found, stsz.Count(), has64 ? co64.Count() : stco.Count(),
            has64       ? " co64"
                : has32 ? " stco"
                        : "",
            syncs, hasSync ? "" : " (all)", units);
    }
}

int Prepare(const char* src, const char* dst, uint32_t flags)
{
    CStderrSink sink;
    ErPr_ERR_DESCR e;
    const int r = CPrepMP4forInet::CopyFile(src, dst, flags, &sink, &e);
    std::printf("%s\n", CPrepMP4forInet::ResultName(r));
    if (r == CPrepMP4forInet::RC_Error)
        return Report(e);
    return r <= CPrepMP4forInet::RC_NoNeed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "boxes") == 0)
        return Boxes(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "tracks") == 0)
        return Tracks(argv[2]);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "prepare") == 0)
        return Prepare(argv[2], argv[3], argc == 5 ? uint32_t(std::strtoul(argv[4], nullptr, 0)) : 0x103u);
    std::fprintf(stderr, "usage: hvkmp4 boxes FILE | tracks FILE | prepare SRC DST [FLAGS]\n");
    return 2;
}
