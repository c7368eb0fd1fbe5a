// The adapter through which the recording reader reads a host's stream: what it answers
// without a stream, at the end and after Close, that it keeps the size it saw at Attach and
// refuses to write.
#include "FileIStream.h"
#include "OneErrInfo.h"
#include "ShellMemStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The error number of the COneErrInfo* the call throws; 0 when it throws nothing.
uint32_t ThrownCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        return e->GetCode();
    }
    return 0;
}

std::vector<uint8_t> Bytes(size_t n)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i);
    return b;
}

TEST(FileIStream, WithoutAStreamEveryAccessFailsWith487)
{
    CFileIStream f;
    uint8_t buf[4];
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Open("x", 0, nullptr));
    EXPECT_EQ(f.GetFilePath(), "");
    EXPECT_EQ(ThrownCode([&] { f.Read(buf, 4); }), 487u);
    EXPECT_EQ(ThrownCode([&] { f.ReadExact(buf, 4); }), 487u);
    EXPECT_EQ(ThrownCode([&] { f.Seek(0, IMPfFile::begin); }), 487u);
    EXPECT_EQ(ThrownCode([&] { f.SeekToBegin(); }), 487u);
    EXPECT_EQ(ThrownCode([&] { f.SeekToEnd(); }), 487u);
    EXPECT_EQ(ThrownCode([&] { f.GetPosition(); }), 487u);
}

TEST(FileIStream, ReadsSeeksAndKeepsTheSizeOfAttach)
{
    ShellMemStream s(Bytes(64), u"/rec/caf\u00E9.hvk");
    CFileIStream f;
    f.Attach(&s);
    EXPECT_EQ(s.refs, 1u); // no reference of its own
    EXPECT_TRUE(f.Open("ignored", 0, nullptr));
    EXPECT_EQ(f.GetLength(), 64u);
    EXPECT_EQ(f.GetFilePath(), "/rec/caf\xC3\xA9.hvk");
    EXPECT_EQ(f.GetFileName(), "");
    s.bytes.resize(100); // the stream grows after Attach
    EXPECT_EQ(f.SeekToEnd(), 64u);
    EXPECT_EQ(f.GetPosition(), 64u);
    EXPECT_EQ(f.Seek(-8, IMPfFile::end), 56u);
    uint8_t buf[16] = {};
    // 16 bytes asked 8 before the kept end: the stream has them, so the read is whole.
    EXPECT_EQ(f.Read(buf, 4), 4u);
    EXPECT_EQ(buf[0], 56);
    EXPECT_EQ(f.Seek(2, IMPfFile::current), 62u);
    s.bytes.resize(64);
    f.SeekToBegin();
    EXPECT_EQ(f.Seek(-8, IMPfFile::end), 56u);
    EXPECT_EQ(f.Read(buf, 16), 8u); // a short read is no failure
    f.Seek(-8, IMPfFile::end);
    EXPECT_EQ(ThrownCode([&] { f.ReadExact(buf, 16); }), 38u);
}

TEST(FileIStream, StreamFailuresCarryTheirCodes)
{
    ShellMemStream s(Bytes(16));
    CFileIStream f;
    s.failStat = true;
    f.Attach(&s);
    EXPECT_EQ(f.GetLength(), 0u); // Stat failed: nothing to read as a recording
    EXPECT_EQ(f.GetFilePath(), "");
    uint8_t buf[4];
    s.failRead = true;
    EXPECT_EQ(ThrownCode([&] { f.Read(buf, 4); }), uint32_t(E_FAIL));
    s.failSeek = true;
    EXPECT_EQ(ThrownCode([&] { f.SeekToBegin(); }), uint32_t(E_FAIL));
}

TEST(FileIStream, RefusesToChangeTheRecording)
{
    ShellMemStream s(Bytes(16));
    CFileIStream f;
    f.Attach(&s);
    const uint8_t b[2] = {1, 2};
    EXPECT_EQ(ThrownCode([&] { f.Write(b, 2); }), 5u);
    EXPECT_EQ(ThrownCode([&] { f.SetLength(4); }), 5u);
    EXPECT_EQ(s.writes, 0);
    EXPECT_FALSE(f.LockRange(0, 1, 0));
    EXPECT_EQ(f.GetLength(), 16u);
}

TEST(FileIStream, CloseForgetsTheStream)
{
    ShellMemStream s(Bytes(16));
    CFileIStream f;
    f.Attach(&s);
    f.Close();
    EXPECT_EQ(s.refs, 1u);
    EXPECT_EQ(f.GetLength(), 0u);
    uint8_t buf[1];
    EXPECT_EQ(ThrownCode([&] { f.Read(buf, 1); }), 487u);
}

} // namespace
