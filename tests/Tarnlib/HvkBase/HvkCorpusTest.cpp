// Writes the seed corpus of the open fuzzer (run with --gtest_also_run_disabled_tests and
// HVK_CORPUS_DIR set), and checks that every seed opens.
#include "HvkBase.h"
#include "HvkTestFile.h"
#include "MemFile.h"
#include "OneErrInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

using namespace hvktest;

namespace {

// Both tests below build their files here, so the seeds written to disk are the same ones that are
// checked to open. A new seed needs only a new name in the map.
std::map<std::string, Bytes> Seeds()
{
    std::map<std::string, Bytes> s;
    s["v2100-minimal"] = Minimal2100(32).Build();
    {
        TestFile t = Minimal2100(32);
        const std::string extra = "<VIDEO><LISTSTRM><ITEM RESX=\"320\" RESY=\"240\" FOURCC=\"875967048\" BITS=\"24\" "
                                  "QUAL=\"1\" RATE=\"25\" "
                                  "VPTC=\"0\">"
            + Cdata("BMIDATA", Hex(Bytes(40, 1))) + Cdata("CODEC", "h264") + "</ITEM></LISTSTRM></VIDEO>";
        std::string meta = MetaXml(3, PcmFormat(2), extra);
        const std::string dock = "<DOCKNOTA DT=\"0\" VJ=\"2\"/>";
        // The text sought must match what MetaXml writes to the letter. If it does not, find gives
        // npos and replace throws, so a changed MetaXml cannot quietly leave the seed without its
        // docket.
        meta.replace(meta.find(dock), dock.size(),
            "<DOCKNOTA DT=\"1\" VJ=\"2\"><NN NU=\"1\">" + Cdata("NT", "Notes")
                + "</NN><FL><FN UF=\"1\" RF=\"0\" IF=\"0\" SH=\"1\" DL=\"0\" TF=\"1\" NV=\"0\">"
                + Cdata("TL", "Case No.") + "<XL><XN>" + Cdata("XV", "A")
                + "</XN></XL></FN></FL></DOCKNOTA><FIXNOTA VJ=\"1\"><VQ CIN=\"4\"/><FNF><FN>" + Cdata("TL", "T")
                + "</FN></FNF></FIXNOTA>");
        // Overwrites the first head chunk, which takes it that the minimal file puts its meta
        // chunk there.
        t.head[0] = Chunk("meta", meta);
        t.tail.push_back(Chunk("info",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><Root><fl>" + Cdata("NOTE", "note") + "<FIXED><el>"
                + Cdata("name", "n") + Cdata("val", "v") + "</el></FIXED></fl></Root>"));
        s["v2100-full"] = t.Build();
    }
    s["v2000-legacy"] = Legacy(20, 0).Build();
    s["v0200-old"] = Legacy(2, 0).Build();
    {
        TestFile t = Legacy(18, 0);
        // The older form keeps both documents in one chunk: the MtXml text, then the ##DKNOTA##
        // mark, then the docket with its own declaration.
        t.head.back() = Chunk(
            "meta", MtXml() + "##DKNOTA##<?xml version=\"1.0\" encoding=\"windows-1252\"?><Root DT=\"0\" VJ=\"1\"/>");
        s["v1800-docket"] = t.Build();
    }
    return s;
}

TEST(HvkCorpus, SeedsOpen)
{
    for (const auto& [name, bytes] : Seeds()) {
        CHvkMemFile file(bytes);
        // A new base for each seed, so that none opens with state left by the one before.
        CHvkBase base;
        COneErrInfo err;
        EXPECT_TRUE(base.Open(&file, name, 64, nullptr, &err)) << name << "\n" << err.GetText();
    }
}

// The DISABLED_ prefix keeps this out of ordinary runs, as it writes files rather than checking
// anything about them.
TEST(HvkCorpus, DISABLED_WriteSeeds)
{
    const char* dir = std::getenv("HVK_CORPUS_DIR");
    // Stops here when the variable is unset, because a std::string must not be built from a null
    // pointer.
    ASSERT_TRUE(dir);
    for (const auto& [name, bytes] : Seeds()) {
        std::string path = std::string(dir) + "/" + name + ".hvk";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

} // namespace
