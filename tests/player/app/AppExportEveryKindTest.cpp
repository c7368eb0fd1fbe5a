// Every export kind as the program runs it (the engine's operations behind File > Export), on
// the demonstration recording with its video stream and on a protected recording with its
// password given: what each writes is read back with ffprobe, sox and pdftotext, its audio
// against the recording's and its notes all there.
#include "AppExportEngine.h"
#include "BookItem.h"
#include "CodecFixtures.h"
#include "ExpPdfCreator.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OffscreenApp.h"
#include "TxtToPdf.h"
#include "WFmtUtil.h"
#include "WorkBookExport.h"
#include "WorkFile.h"
#include "player/export/ExpHvkReopen.h"
#include "player/export/ExpTestMedia.h"
#include "player/export/ExpTestShell.h"
#include "player/workfile/SealedTestRecording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace everykind {

using exptest::Shell;

// The static local makes the sample at the first call and hands out the same folder afterwards;
// the caller checks Made before using the file.
const codecfx::SharedFixtureDir& VideoSample()
{
    static const codecfx::SharedFixtureDir dir("every-kind rec.hvk " + std::string(HVK_MKSAMPLE),
        [](auto& d) { return codecfx::Run(std::string(HVK_MKSAMPLE) + " --video '" + d.File("rec.hvk") + "'"); });
    return dir;
}

// Text that does not start with a number gives 0, so a failed tool shows up as a wrong length in
// the checks.
double Number(const std::string& text)
{
    return std::atof(text.c_str());
}

// Seconds of the first audio stream as ffmpeg decodes it.
double AudioSeconds(const std::string& path)
{
    const double rate
        = Number(Shell("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 '" + path
            + "' 2>/dev/null"));
    // The length comes from counting decoded samples, not from what the header claims. Mixing to
    // one channel at two bytes a sample makes it bytes / 2 / rate: 48000 bytes at 8000 Hz are 3
    // seconds. A file without audio has rate 0 and answers 0 instead of dividing by it.
    const double bytes
        = Number(Shell("ffmpeg -v error -i '" + path + "' -map 0:a:0 -ac 1 -f s16le - 2>/dev/null | wc -c"));
    return rate > 0 ? bytes / 2 / rate : 0;
}

// Each codec name is followed by a comma, the last one too, in stream order: a file with sound and
// then picture gives "aac,h264,".
std::string Codecs(const std::string& path)
{
    return Shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "' | tr '\\n' ','");
}

// What an export of a recording must show.
struct Expect {
    CWorkFile* wf = nullptr;
    fs::path dir;
    double seconds = 0;            // the exported length
    bool video = false;            // the recording has a video stream
    std::vector<int16_t> channel0; // the recorded samples of channel 0 from the start
    std::vector<std::string> notes;
    std::vector<uint8_t> data; // the recording's data stream
};

// One export kind: job fills in what the kind needs beyond path, seal and range, and check reads
// the finished output back. Both are plain function pointers, so their lambdas cannot capture and
// get what they need through Expect.
struct KindRow {
    ExportOp op;
    const char* name;
    void (*job)(ExportJob& job, const Expect& e);
    void (*check)(const std::string& out, const Expect& e);
};

void NoChange(ExportJob&, const Expect&) { }

// The tests walk this table, so a new kind is covered by adding a row. The CD row differs from the
// others in that its path is a folder.
const KindRow kKinds[] = {
    {ExportOp::WavBook, "one.wav",
        [](ExportJob& j, const Expect&) { j.channelMask = 1, j.bookKinds = BOOKTXT_PUBL | BOOKTXT_PRIV | 12; },
        [](const std::string& out, const Expect& e) {
            EXPECT_NEAR(Number(Shell("soxi -D '" + out + "' 2>&1")), e.seconds, 0.01);
            codecfx::WavParts w;
            ASSERT_TRUE(codecfx::ReadWav(out, w));
            std::vector<int16_t> got(w.data.size() / 2);
            std::memcpy(got.data(), w.data.data(), got.size() * 2);
            // std::equal is given no end for the second range, so the length is checked first. The
            // export may be shorter than the recording: it is compared with the beginning of
            // channel 0.
            ASSERT_LE(got.size(), e.channel0.size());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), e.channel0.begin())) << "channel 0 as recorded";
            const std::string file = Shell("cat '" + out + "'");
            for (const std::string& n : e.notes)
                EXPECT_NE(file.find(n), std::string::npos) << n;
        }},
    {ExportOp::Hvk, "copy.hvk", [](ExportJob& j, const Expect&) { j.bookKinds = BOOKTXT_PUBL | BOOKTXT_PRIV | 12; },
        [](const std::string& out, const Expect& e) {
            const exptest::Reopened r = exptest::Reopen(out);
            EXPECT_TRUE(r.checksumOk);
            EXPECT_FALSE(r.data.empty());
            CWorkFile copy(nullptr);
            copy.SetOptions(&e.wf->Opts());
            ASSERT_TRUE(copy.OpenWFile(out, false, 0, false)) << g_MessErr.GetText();
            EXPECT_NEAR(copy.GetEndSec(true), e.seconds, 0.05);
        }},
    {ExportOp::HvkWhole, "whole.hvk", NoChange,
        [](const std::string& out, const Expect& e) {
            const exptest::Reopened r = exptest::Reopen(out);
            EXPECT_TRUE(r.checksumOk);
            EXPECT_TRUE(r.data == e.data) << "the data stream as recorded";
        }},
    {ExportOp::Media, "media.avi", NoChange,
        [](const std::string& out, const Expect& e) {
            EXPECT_NEAR(AudioSeconds(out), e.seconds, 0.1);
            EXPECT_EQ(Codecs(out).find("h264") != std::string::npos, e.video) << Codecs(out);
        }},
    {ExportOp::MediaProfile, "media.wmv",
        [](ExportJob& j, const Expect& e) { j.profile = exptest::WmProfileText(e.video); },
        [](const std::string& out, const Expect& e) {
            EXPECT_EQ(Codecs(out), e.video ? "wmav2,wmv2," : "wmav2,");
            // Lossy codecs pad the audio to whole blocks, so the tolerance is wider than for the
            // PCM kinds.
            EXPECT_NEAR(AudioSeconds(out), e.seconds, 0.4);
        }},
    {ExportOp::Mp4, "media.mp4",
        [](ExportJob& j, const Expect& e) {
            // The streams are given twice, as a list of indexes and as a bit mask: index 0 is bit
            // value 1. Without video both stay empty.
            j.videoStreams = e.video ? std::vector<int> {0} : std::vector<int> {};
            j.videoSel.count = e.video ? 1 : 0, j.videoSel.mask = e.video ? 1 : 0;
            j.videoSel.ResetInsets();
            j.pcmRate = int(e.wf->book.Rate.SamplesPerSec), j.pcmChannels = 1;
        },
        [](const std::string& out, const Expect& e) {
            EXPECT_EQ(Codecs(out), e.video ? "aac,h264," : "aac,");
            EXPECT_NEAR(AudioSeconds(out), e.seconds, 0.2);
        }},
    {ExportOp::Pdf, "notes.pdf",
        [](ExportJob& j, const Expect&) { j.fileNotes = true, j.bookKinds = PDFTXT_PUBL | PDFTXT_PRIV | PDFTXT_OTHER; },
        [](const std::string& out, const Expect& e) {
            const std::string text = Shell("pdftotext -layout '" + out + "' - 2>&1");
            for (const std::string& n : e.notes)
                EXPECT_NE(text.find(n), std::string::npos) << n << " in\n" << text;
        }},
    {ExportOp::Cdda, "cd",
        [](ExportJob& j, const Expect&) {
            // The folder has to exist before the engine runs, as the tracks are written into it.
            fs::create_directories(j.path);
            j.nameTemplate = "hearing", j.minTrackSec = 1, j.maxTrackSec = 60;
        },
        [](const std::string& out, const Expect& e) {
            double total = 0;
            int tracks = 0;
            for (const auto& f : fs::directory_iterator(out)) {
                // Audio CDs are fixed at 44100 Hz whatever the recording's rate. How the audio is
                // split is left open: the track lengths together must give the exported length.
                EXPECT_EQ(Shell("soxi -r '" + f.path().string() + "'"), "44100\n");
                total += Number(Shell("soxi -D '" + f.path().string() + "'"));
                ++tracks;
            }
            EXPECT_GT(tracks, 0);
            EXPECT_NEAR(total, e.seconds, 0.05);
        }},
};

class AppExportEveryKind : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::OffscreenApp("AppTests");
        SetPdfCreatorFactory(&CTxtToPdf::Make);
        e.dir = fs::temp_directory_path() / ("app-every-" + std::to_string(getpid()));
        fs::create_directories(e.dir);
        opts.SetOptInt("FoldTempType", 1);
        opts.SetOptStr("FoldTempThis", e.dir.string());
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        wf.reset();
        SetPdfCreatorFactory(nullptr);
        fs::remove_all(e.dir);
        g_MessErr.Clear();
    }
    void Open(const std::string& path, const char* password)
    {
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        if (password) {
            ASSERT_EQ(wf->CheckWPassword(password), WKEY_RIGHT_SEALED);
        }
        e.wf = wf.get();
        e.video = wf->videoTabl[0] != nullptr;
        e.data = exptest::Reopen(path).data;
    }
    // A bookmark with a note of its own at the second.
    void Note(uint32_t num, double sec, const std::string& text)
    {
        CBookItem it;
        it.Id = MakeBookId(BK_BOOKMARK, num);
        // Dividing and multiplying by BlockAlign rounds the byte position down to the start of a
        // sample frame: with 6-byte frames, byte 100 becomes 96.
        it.Pos = it.DataPos
            = int64_t(sec * wf->book.Rate.BytesPerSec) / wf->book.Rate.BlockAlign * wf->book.Rate.BlockAlign;
        it.PublNote = text;
        wf->book.AddItem(it);
        e.notes.push_back(text);
    }
    void RunEveryKind(int sealed, double endSec)
    {
        CAppExportEngine engine;
        for (const KindRow& k : kKinds) {
            ExportJob job;
            job.path = (e.dir / k.name).string();
            job.sealed = sealed;
            job.endSec = endSec;
            // The row runs after the common fields are set: it may override them, and the CD row
            // creates the folder that path names.
            k.job(job, e);
            ExportProgress progress;
            progress.cancelled = [] { return false; };
            g_MessErr.Clear();
            ASSERT_EQ(engine.Run(k.op, *wf, job, progress, nullptr), 1) << k.name << ": " << g_MessErr.GetText();
            SCOPED_TRACE(k.name);
            k.check(job.path, e);
        }
    }

    CMainOpt opts;
    std::unique_ptr<CWorkFile> wf;
    Expect e;
};

TEST_F(AppExportEveryKind, TheVideoSample)
{
    ASSERT_TRUE(VideoSample().Made());
    Open(VideoSample().File("rec.hvk"), nullptr);
    if (!e.video)
        GTEST_SKIP() << "no H.264 encoder: the sample has no video";
    // Channel 0 of the recording: 16-bit frames of three channels between the video records.
    for (size_t p = 0; p + 6 <= e.data.size();) {
        // A video record starts with its marker and holds its length, low byte first, at offset 8.
        // The length counts from the marker, so adding it to p lands behind the record.
        if (p + 8 <= e.data.size() && std::memcmp(&e.data[p], "cadr#bgn", 8) == 0) {
            p += codecfx::Le32(&e.data[p + 8]);
            continue;
        }
        // Channel 0 is the first pair of bytes in the 6-byte frame, low byte first: 0x34, 0x12
        // gives 0x1234.
        e.channel0.push_back(int16_t(e.data[p] | e.data[p + 1] << 8));
        p += 6;
    }
    Note(1, 1.5, "the witness is sworn in");
    e.seconds = 3;
    // The end passed here and e.seconds must agree, since the checks measure the output against
    // e.seconds.
    RunEveryKind(4, 3);
}

TEST_F(AppExportEveryKind, AProtectedRecordingWithItsPassword)
{
    const std::string path = (e.dir / "protected.hvk").string();
    hvktest::SealableRecording rec(path, 8000, 16000); // clear 1 s, sealed 2 s, clear 1 s
    rec.Seal(nullptr);
    Open(path, "secret");
    e.channel0 = rec.All();
    e.seconds = 4;
    // One note falls into each part: 0.5 s is clear, 2.0 s lies in the sealed stretch from 1 s to
    // 3 s, and 3.5 s is clear again.
    Note(1, 0.5, "opening statement");
    Note(2, 2.0, "the sealed testimony");
    Note(3, 3.5, "closing remarks");
    RunEveryKind(3, -1); // unsealed with the password
}

// A protected recording closed after sealing and opened again: its seal marks hold their time
// positions, so without the password the notes and WAV labels leave out the sealed note and
// keep the others; with it, the sealed part unsealed, every note comes out.
TEST_F(AppExportEveryKind, AReopenedProtectedRecordingHidesSealedNotesWithoutItsPassword)
{
    const std::string path = (e.dir / "protected.hvk").string();
    hvktest::SealableRecording rec(path, 8000, 16000); // clear 1 s, sealed 2 s, clear 1 s
    rec.Seal(nullptr);
    // The cast gives both list elements one type; with a bare nullptr beside the string the list's
    // type could not be deduced.
    for (const char* password : {static_cast<const char*>(nullptr), "secret"}) {
        SCOPED_TRACE(password ? "with the password" : "without the password");
        // Notes live in the open recording's book, so opening the file again starts without those
        // of the first pass and their numbers can be reused.
        Open(path, password);
        Note(1, 0.5, "opening statement");
        Note(2, 2.0, "the sealed testimony");
        Note(3, 3.5, "closing remarks");
        CAppExportEngine engine;
        for (const KindRow& k : kKinds) {
            // These two kinds are searched for the notes as text. The row's check is not used,
            // because it demands every note, and the pass without the password must miss one.
            if (k.op != ExportOp::Pdf && k.op != ExportOp::WavBook)
                continue;
            ExportJob job;
            job.path = (e.dir / k.name).string();
            job.sealed = password ? 3 : 4; // unsealed with the password
            k.job(job, e);
            ExportProgress progress;
            progress.cancelled = [] { return false; };
            ASSERT_EQ(engine.Run(k.op, *wf, job, progress, nullptr), 1) << k.name << ": " << g_MessErr.GetText();
            const std::string text = Shell((k.op == ExportOp::Pdf ? "pdftotext -layout '" : "cat '") + job.path
                + (k.op == ExportOp::Pdf ? "' -" : "'"));
            for (const std::string& n : e.notes)
                EXPECT_EQ(text.find(n) != std::string::npos, password || n != "the sealed testimony")
                    << k.name << ": " << n;
        }
        e.notes.clear();
    }
}

} // namespace everykind
