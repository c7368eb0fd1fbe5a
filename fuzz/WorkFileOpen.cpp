// Takes any bytes as what a recording carries inside a sound container: its wave format, a
// video stream's description, its key block, attachment marks and the data they point into.
// The container is written by the project's writer, so the bytes reach what the work file
// reads after the container: the wave format's checks, the video table, the password state
// and the attachment records. The open must succeed or fail with an error, never crash, hang
// or read outside its buffers.
#include "BookItem.h"
#include "HvkBase.h"
#include "HvkBook.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkFile.h"
#include "fuzz/FuzzRamFile.h"
#include "tests/player/workfile/WorkTestRecording.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the input front to back; past its end every byte is 0.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t Le32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    std::vector<uint8_t> Bytes(size_t n)
    {
        std::vector<uint8_t> out(n);
        for (uint8_t& b : out)
            b = Byte();
        return out;
    }
    const uint8_t* Rest() const { return m_data + std::min(m_at, m_size); }
    size_t RestSize() const { return m_size - std::min(m_at, m_size); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

HvkVideoStrm VideoStrm(InputReader& in, size_t bmiLen)
{
    HvkVideoStrm v;
    v.nResX = int32_t(in.Le32() & 0xFFFF);
    v.nResY = int32_t(in.Le32() & 0xFFFF);
    v.dwFourCC = in.Le32();
    v.nBits = int32_t(in.Byte());
    v.nRate = int32_t(in.Le32());
    v.bmi = in.Bytes(bmiLen);
    v.strCodec = "fuzz";
    return v;
}

CHvkBook AttachMarks(InputReader& in, int count)
{
    CHvkBook book;
    for (int i = 0; i < count; ++i) {
        CHvkBookMark m;
        m.nId = int32_t((uint32_t(BK_ATTACH) << 28) | uint32_t(i + 1));
        m.nPos = int64_t(in.Le32());
        m.nDataPos = int64_t(in.Le32());
        m.dwAttachFlags = in.Le32();
        m.nAttachSize = int64_t(in.Le32());
        m.strAttachName = "fuzz.bin";
        book.marks.push_back(m);
    }
    return book;
}

bool Write(const std::string& path, InputReader& in)
{
    const size_t fmtLen = in.Byte() % 41;
    const size_t bmiLen = in.Byte() % 65;
    const uint8_t shape = in.Byte();
    CHvkMeta meta = hvktest::PcmMeta(1 | (shape & 0x10 ? 2 : 0));
    meta.m_audio.wfmt = in.Bytes(fmtLen);
    if (shape & 0x20) {
        HvkVideoStrmList list;
        list.items.push_back(VideoStrm(in, bmiLen));
        meta.SetVideoStrms(list);
    }
    if (shape & 0x40) {
        HvkCryptInfo key;
        const std::vector<uint8_t> bytes = in.Bytes(HvkCryptInfo::kSize);
        std::memcpy(key.bytes.data(), bytes.data(), bytes.size());
        meta.SetCrypt(key);
    }
    const CHvkBook book = AttachMarks(in, shape & 3);
    CHvkBase b;
    CHvkDock dock;
    COneErrInfo err;
    if (!b.WriteFile(path, 2100, meta, dock, nullptr, &err))
        return false;
    structHvkTabl t;
    t.nAudioLen = in.RestSize() / 2;
    t.nPosStep = 1;
    t.items = {{0, 0}};
    hvktest::SetTabl(b, t);
    b.SetBook(book);
    return in.RestSize() == 0 ? b.RewriteTail({}, nullptr, &err) : b.AppendAudio(in.Rest(), in.RestSize(), &err);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::string path = FuzzRamFile("fuzz-wfo");
    InputReader in(data, size);
    if (Write(path, in)) {
        CWorkFile wf(nullptr);
        if (wf.OpenWFile(path, false, 0, false)) {
            // What the view asks of an opened recording first.
            (void)wf.GetEndPos(true);
            (void)wf.GetEndXPos(true);
        }
        g_MessErr.Clear();
    }
    std::remove(path.c_str());
    return 0;
}
