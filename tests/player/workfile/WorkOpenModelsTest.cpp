// A recording written by the project's writer opens with every sub-model filled, and the
// models write back records equal to the ones the file holds.
#include "HvkBase.h"
#include "HvkBook.h"
#include "HvkPtc.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkFile.h"
#include "Tarnlib/HvkBase/HvkTestFile.h"
#include "WorkTestRecording.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

struct Written {
    structHvkTabl tabl;
    structHvkFNote notes;
    structHvkRInf rinf;
    HvkPtcList ptc;
};

bool MakeRecording(const std::string& path, Written& w, COneErrInfo& err)
{
    CHvkMeta meta = hvktest::PcmMeta(3);
    meta.m_props.strNameApp = "recorder";
    meta.m_props.nCntExp = 0;
    CHvkBase b;
    CHvkDock dock;
    if (!b.WriteFile(path, 2100, meta, dock, nullptr, &err))
        return false;
    w.tabl.nAudioLen = 8000;
    w.tabl.nPosStep = 1;
    w.tabl.items = {{0, 0}, {1000, 16000}};
    hvktest::SetTabl(b, w.tabl);
    CHvkBook book;
    CHvkBookMark m;
    m.nId = 1, m.nPos = 320, m.strPublNote = "judge enters", m.ftCrUtc = 0x01D0000012345678ull;
    book.marks = {m};
    b.SetBook(book);
    w.notes.strNote = "file note";
    w.notes.items = {{"Case", "42"}, {"Room", ""}};
    b.SetFNote(w.notes);
    HvkRInfSess s;
    s.nPosBgn = 0, s.nPosEnd = 32000, s.nCtrlSum = 9;
    s.audio.push_back({1, 1, "mic", 0, 0, ""});
    w.rinf.strSubFold = "court4";
    w.rinf.sessions = {s};
    b.SetRInf(w.rinf);
    HvkPtcItem p;
    p.nType = 3, p.strName = "remote", p.nChnlMask = 4;
    p.positions = {{5, 1600, 3200, true}};
    w.ptc = {p};
    b.SetPtc(w.ptc);
    std::vector<uint8_t> audio(32000, 0x11);
    return b.AppendAudio(audio.data(), audio.size(), &err);
}

TEST(WorkFileOpen, EverySubModelFilledAndWrittenBackEqual)
{
    const std::string path
        = (std::filesystem::temp_directory_path() / ("wfile-models-" + std::to_string(getpid()) + ".hvk")).string();
    Written w;
    COneErrInfo err;
    ASSERT_TRUE(MakeRecording(path, w, err)) << err.GetText();

    auto wf = std::make_unique<CWorkFile>(nullptr);
    ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText() << g_MessErr.GetTextExt();
    EXPECT_FALSE(wf->bOnline);
    EXPECT_EQ(wf->nChnlMask, 3u);
    EXPECT_EQ(wf->nChnlCnt, 2);
    EXPECT_EQ(wf->book.GetCount(), 1);
    EXPECT_EQ(wf->info.GetText(), "file note");
    EXPECT_EQ(wf->tabl.GetCount(), 2u);
    EXPECT_EQ(wf->GetTablLength(), 8000u);
    EXPECT_EQ(wf->SecToPos(100.0), 8000u); // never beyond the audio end
    EXPECT_EQ(wf->SecToPos(0.10003), 1600u);
    EXPECT_EQ(wf->rinf.GetCount(), 1u);
    EXPECT_EQ(wf->ptc.GetCount(), 1u);
    EXPECT_EQ(wf->nDecChnlMask & 4u, 4u); // the part-time channel is decoded too
    EXPECT_TRUE(wf->bNotExported);
    EXPECT_FALSE(wf->IsKeyProtected());
    uint64_t pos = 16001;
    double sec = 0;
    wf->TablPosToSec(&pos, &sec);
    EXPECT_EQ(pos, 16000u);
    EXPECT_DOUBLE_EQ(sec, 1.0);

    CHvkTabl tabl;
    wf->tabl.SaveTabl(&tabl);
    EXPECT_EQ(tabl.Data(), w.tabl);
    CHvkFNote notes;
    wf->info.SaveFNote(&notes);
    EXPECT_TRUE(notes.IsEqual(w.notes));
    CHvkRInf rinf;
    wf->rinf.SaveRInf(&rinf);
    EXPECT_EQ(rinf.Data(), w.rinf);
    CHvkPtc ptc;
    wf->ptc.SavePtc(&ptc);
    ASSERT_EQ(ptc.Items().size(), 1u);
    EXPECT_TRUE(ptc.Items()[0].SameAs(w.ptc[0]));
    wf.reset();
    std::remove(path.c_str());
}

// Times that are not whole bytes: 44.1 kHz 16-bit mono, 88200 bytes a second, block 2. The
// byte count is rounded (+ 0.49) before it is aligned down, as the players' other conversions
// do; 0.7 s must not come out one block early.
TEST(WorkFileOpen, SecToPosRoundsThenAlignsDownAndStopsAtTheEnd)
{
    const std::string path
        = (std::filesystem::temp_directory_path() / ("wfile-sectopos-" + std::to_string(getpid()) + ".hvk")).string();
    {
        CHvkMeta meta = hvktest::PcmMeta(1);
        meta.m_audio.wfmt = hvktest::PcmFormat(1, 44100);
        CHvkBase b;
        CHvkDock dock;
        COneErrInfo err;
        ASSERT_TRUE(b.WriteFile(path, 2100, meta, dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        t.nAudioLen = 176400;
        t.nPosStep = 1;
        t.items = {{0, 0}, {1000, 88200}};
        hvktest::SetTabl(b, t);
        std::vector<uint8_t> audio(176400, 0x22);
        ASSERT_TRUE(b.AppendAudio(audio.data(), audio.size(), &err)) << err.GetText();
    }
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    const struct {
        double sec;
        uint64_t pos;
    } cases[] = {
        {0.7, 61740},                         // 61739.99.. + 0.49: the exact byte, not the block before
        {1.1, 97020},                         //
        {0.0000175, 2},                       // 1.54 bytes round to 2
        {0.0000170, 0},                       // 1.50 bytes stay 1, aligned down to 0
        {0.12345678, 10888},                  // 10888.89 + 0.49 = 10889, aligned down
        {0.0, 0}, {-1.0, 0}, {100.0, 176400}, // never beyond the audio end
    };
    for (const auto& c : cases)
        EXPECT_EQ(wf.SecToPos(c.sec), c.pos) << c.sec;
    EXPECT_EQ(wf.WaveSecToBytes(0.0000170, 1), 2u) << "aligned up";
    EXPECT_EQ(wf.WaveSecToBytes(0.0000170, 0), 1u);
    std::remove(path.c_str());
}

} // namespace
