// The bookmark window's tests: a recording written with the project's writer and opened as a
// work file, a frame host that plays from a set time and records what the window asks of the
// program, and a sound image that records its marks.
#pragma once
#include "BookFrameHost.h"
#include "BookHost.h"
#include "BookWndTestHost.h"
#include "HvkBase.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestRecording.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Gives the bookmark window tests a real recording on disk and fakes for the program around the
// window. BookRecordingTest writes the file with Write, opens it with Open and then hands the work
// file to the frame host, so a test calls them in that order. The fakes answer from public fields
// a test sets and store what the window asks for, to be checked afterwards. The fixture owns the
// work file; the hosts only point at it.
class FakeSoundImage : public IBookSoundImage {
public:
    void RemoveBook(double, uint32_t id) override { marks.erase(id); }
    void UpdateBook(double, uint32_t id, const std::string& text) override
    {
        marks[id] = text;
        // Counts updates only, so a test can tell one write of a mark from several with the same
        // text; removals leave it alone.
        ++updates;
    }
    std::map<uint32_t, std::string> marks;
    int updates = 0;
};

class FakeBookFrameHost : public IBookFrameHost {
public:
    CWorkFile* WorkFile() override { return wf; }
    bool IsPlaying() override { return playing; }
    double PlaySec() override { return playSec; }
    void GoToSec(double sec) override { jumps.push_back(sec); }
    // One answer for every command, whatever its number.
    bool IsCmdEnabled(int) override { return enabled; }
    int GetCmdCheck(int) override { return -1; }
    void RunMainCommand(int cmd) override { mainCommands.push_back(cmd); }
    CToolBarMgr* ToolBars() override { return nullptr; }
    IBookSoundImage* SoundImage() override { return &sound; }
    void SetModalOpen(bool on) override { modal = on; }
    void PaneFocused(int field) override { focused.push_back(field); }
    IHvkDockHistStore* DocketHistory() override { return nullptr; }
    // Replaced at each call, unlike jumps and mainCommands, which grow; it holds just the latest
    // selection.
    void SelectionChanged(const std::vector<uint32_t>& ids) override { selected = ids; }

    CWorkFile* wf = nullptr;
    bool playing = false, enabled = true, modal = false;
    double playSec = 0;
    std::vector<double> jumps;
    std::vector<int> mainCommands, focused;
    std::vector<uint32_t> selected;
    FakeSoundImage sound;
};

// A 60-second recording (8 kHz 16-bit mono) with the marks, written in a folder of its own
// and opened.
class BookRecordingTest : public BookWndTest {
protected:
    void SetUp() override
    {
        BookWndTest::SetUp();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/hvk-bookwnd-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = (dir / "rec.hvk").string();
    }
    void TearDown() override
    {
        // The host's pointer is cleared before the work file goes, and the file is closed before
        // its folder is removed. A fixture with a frame resets that first.
        frameHost.wf = nullptr;
        wf.reset();
        std::filesystem::remove_all(dir);
        BookWndTest::TearDown();
    }
    static CHvkBookMark Mark(uint32_t kind, uint32_t num, int sec, const std::string& note)
    {
        CHvkBookMark m;
        m.nId = int32_t(MakeBookId(kind, num));
        // Positions are in bytes: 8000 samples a second of 2 bytes make 16000, so second 5 is
        // 80000.
        m.nPos = int64_t(sec) * 16000;
        m.strPublNote = note;
        return m;
    }
    void Write(
        const std::vector<CHvkBookMark>& marks, uint32_t version = 2100, const CHvkMeta& meta = hvktest::PcmMeta())
    {
        CHvkBase b;
        CHvkDock dock;
        dock.Reset();
        COneErrInfo err;
        ASSERT_TRUE(b.WriteFile(path, version, meta, dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        // Must match the bytes appended below: 60 * 16000 = 960000 in both places.
        t.nAudioLen = 60 * 16000;
        t.nPosStep = 1;
        hvktest::SetTabl(b, t);
        CHvkBook book;
        book.marks = marks;
        b.SetBook(book);
        const std::vector<uint8_t> data(60 * 16000, 0);
        ASSERT_TRUE(b.AppendAudio(data.data(), data.size(), &err)) << err.GetText();
    }
    void Open()
    {
        wf = std::make_unique<CWorkFile>(nullptr);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        frameHost.wf = wf.get();
        // Points into the work file just made, so a test that reopens the recording has to come
        // through here again.
        host.access.notes = &wf->info;
    }

    std::filesystem::path dir;
    std::string path;
    std::unique_ptr<CWorkFile> wf;
    FakeBookFrameHost frameHost;
};
