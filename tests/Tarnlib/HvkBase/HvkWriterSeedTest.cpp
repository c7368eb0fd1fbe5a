// Seeds from the writer for the open and walk fuzzers (run with --gtest_also_run_disabled_tests
// and HVK_CORPUS_DIR set to the fuzz/corpus folder), and the check that each opens.
#include "HvkBase.h"
#include "HvkTestFile.h"
#include "OneErrInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A small recording of version v with bookmarks, notes, a table, and every kind of in-band record.
hvktest::Bytes WriterFile(uint32_t v, const std::string& dir)
{
    // Both tests rebuild this path to open the file themselves, so the name pattern here and
    // theirs have to change together; the returned bytes are a separate copy.
    const std::string path = dir + "/w" + std::to_string(v) + ".hvk";
    CHvkBase b;
    COneErrInfo err;
    CHvkMeta meta;
    meta.Reset();
    meta.m_audio.wfmt = hvktest::PcmFormat(1, 8000);
    meta.m_audio.dwChnlMask = 3;
    meta.m_audio.FixChannels();
    CHvkDock dock;
    dock.m_nKind = 1;
    // An empty result stands for a failed write or append; callers that assert on emptiness get
    // their message from it.
    if (!b.WriteFile(path, v, meta, dock, nullptr, &err))
        return {};
    structHvkTabl t;
    t.nAudioLen = 64;
    t.nPosStep = 1;
    t.items = {{0, 0}};
    CHvkTabl tabl;
    tabl.Set(t);
    b.SetTabl(tabl);
    CHvkBook book;
    CHvkBookMark m;
    m.nId = 1;
    m.strPublNote = "public";
    m.strPrivNote = "private";
    CHvkBookMark red = m;
    // The shift is done on an unsigned value because 13 << 28 is 3489660928, more than int32_t can
    // hold. The id ends up with 13 in its top four bits and 2 below, so it differs from the first
    // mark's id.
    red.nId = int32_t(13u << 28 | 2);
    book.marks = {m, red};
    b.SetBook(book);
    structHvkFNote n;
    n.strNote = "note";
    b.SetFNote(n);
    hvktest::Bytes d(16, 1);
    hvktest::PutStr(d, "audi#mrk");
    hvktest::PutStr(d, "ptch#str");
    hvktest::Put32(d, 4);
    // The number before this text is its length alone: "<a/>" has 4 characters, and the tag is not
    // counted.
    hvktest::PutStr(d, "<a/>");
    hvktest::PutStr(d, "attx#bgn");
    hvktest::Put64(d, 60);
    // The 60 written just before covers the whole record: 8 for the tag, 8 for the number itself
    // and these 44 zeros. Changing the padding means changing that number too.
    d.resize(d.size() + 44, 0);
    d.resize(d.size() + 16, 2);
    if (!b.AppendAudio(d.data(), d.size(), &err))
        return {};
    // The file is read back through a separate stream, so the writer must be closed first or the
    // copy could lack what is still to be written.
    b.Close();
    std::ifstream in(path, std::ios::binary);
    return hvktest::Bytes((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

TEST(HvkWriterSeeds, WrittenFilesOpen)
{
    // mkdtemp replaces the X characters in place, which is why this is a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/hvkseedXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    for (uint32_t v : {2100u, 2000u, 1300u, 602u}) {
        const hvktest::Bytes f = WriterFile(v, dir);
        ASSERT_FALSE(f.empty()) << v;
        CHvkBase b;
        COneErrInfo err;
        EXPECT_TRUE(b.Open(nullptr, dir + "/w" + std::to_string(v) + ".hvk", 64, nullptr, &err)) << v << err.GetText();
        // Two marks are expected because the writer stored a plain one and a copy with another id.
        EXPECT_EQ(b.GetBook().marks.size(), 2u) << v;
    }
    fs::remove_all(dir);
}

TEST(HvkWriterSeeds, DISABLED_WriteSeeds)
{
    const char* out = std::getenv("HVK_CORPUS_DIR");
    ASSERT_NE(out, nullptr);
    char tmpl[] = "/tmp/hvkseedXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    fs::create_directories(std::string(out) + "/HvkOpen");
    fs::create_directories(std::string(out) + "/HvkWalk");
    fs::create_directories(std::string(out) + "/HvkFooter");
    for (uint32_t v : {2100u, 2000u, 1300u}) {
        const hvktest::Bytes f = WriterFile(v, dir);
        const std::string name = "writer-v" + std::to_string(v) + ".hvk";
        // The stream is a temporary, so it is flushed and closed at the end of this statement.
        std::ofstream(std::string(out) + "/HvkOpen/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
        std::ofstream(std::string(out) + "/HvkWalk/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
        // The footer seeds: the file, then a footer stream whose body runs from the data chunk
        // to the end of the head block, as a recorder publishes it.
        CHvkBase b;
        COneErrInfo err;
        ASSERT_TRUE(b.Open(nullptr, dir + "/w" + std::to_string(v) + ".hvk", 64, nullptr, &err)) << err.GetText();
        // Example for version 2100: with a file of 1000 bytes and a data start of 112, base is 100
        // and end is 988, so the body has 888 bytes. Below 2100 nothing is cut from the tail.
        const size_t base = size_t(b.GetDataStart()) - 12, end = f.size() - (v >= 2100 ? 12 : 0);
        hvktest::Bytes seed;
        // Order of a footer seed: file size, file bytes, the number 1, one zero byte, body offset,
        // body length, body. The two lengths are 32-bit and the offset is 64-bit.
        hvktest::Put32(seed, uint32_t(f.size()));
        seed.insert(seed.end(), f.begin(), f.end());
        hvktest::Put32(seed, 1);
        seed.push_back(0);
        hvktest::Put64(seed, base);
        hvktest::Put32(seed, uint32_t(end - base));
        seed.insert(seed.end(), f.begin() + long(base), f.begin() + long(end));
        std::ofstream(std::string(out) + "/HvkFooter/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
    }
    fs::remove_all(dir);
}
