// What the close, attach and file-check tests of the player view share: a host that records
// the close's steps and answers the attach dialog, a server-editing session that records what
// it was sent, and a view over recordings made by the project's writer.
#pragma once
#include "AppTestApp.h"
#include "MainOpt.h"
#include "MainView.h"
#include "ViewFakes.h"
#include "NullEdWbMgr.h"
#include "WebEditMgr.h"
#include "WorkKey.h"
#include "player/settings/OptStoreEnv.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class CloseHost : public FakeViewHost {
public:
    std::vector<std::string> steps; // the close's calls on the windows around the view, in turn
    bool attachOk = false;
    AttachChoice chosen; // path, name and seal the dialog returns
    AttachChoice offered;
    int attachDialogs = 0;
    bool modal = false;

    bool AttachDialog(AttachChoice& c) override
    {
        ++attachDialogs;
        offered = c;
        c.path = chosen.path, c.name = chosen.name, c.seal = chosen.seal;
        return attachOk;
    }
    bool IsModalActive() override { return modal; }
    void StopChnlActivity() override { steps.push_back("stop detection"); }
    void ReleaseSoundImage() override { steps.push_back("sound image"); }
    void HideVideoWindows() override { steps.push_back("hide video"); }
    void RecordingClosed() override { steps.push_back("closed"); }
};

// The session's record outlives the session, which the view deletes when editing ends.
struct WebEditLog {
    struct Op {
        std::string text;
        bool final;
        int changed;
    };
    struct Attach {
        uint32_t id;
        uint64_t length;
        std::string file, footer;
        std::string bytes; // the temporary copy as it was when sent
    };
    bool event = true, buildOk = true, sendOk = true, footerOk = true, finishOk = true, attachOk = true;
    std::string footer = "<footer/>";
    int cancelAfter = -1; // the wait window is cancelled from this poll on (-1: never)
    int polls = 0, finishes = 0, aborts = 0, waits = 0, hides = 0;
    std::vector<Op> ops;
    std::vector<Attach> attaches;
    bool deleted = false;
    std::function<void()> onShowWait; // what the wait window's event loop does meanwhile
};

class FakeWebEditMgr : public NullEdWbMgr {
public:
    explicit FakeWebEditMgr(std::shared_ptr<WebEditLog> log) : m_log(std::move(log)) { }
    ~FakeWebEditMgr() override { m_log->deleted = true; }

    bool Finish(CMessError& err) override { return ++m_log->finishes, Result(m_log->finishOk, err); }
    void Abort() override { ++m_log->aborts; }
    bool IsEventSignalled() override { return m_log->event; }
    bool GetFooterText(CWorkFile&, std::string* out, CMessError& err) override
    {
        *out = m_log->footer;
        return Result(m_log->footerOk, err);
    }
    bool GetFixNotaEditText(CWorkFile&, const structHvkFixNota&, int, std::string* out, CMessError& err) override
    {
        *out = "notes";
        return Result(m_log->buildOk, err);
    }
    bool GetDockEditText(CWorkFile&, const CHvkDockVal&, int, std::string* out, CMessError& err) override
    {
        *out = "docket";
        return Result(m_log->buildOk, err);
    }
    bool SendEditOp(const std::string& text, bool final, int changed, CMessError& err) override
    {
        m_log->ops.push_back({text, final, changed});
        return Result(m_log->sendOk, err);
    }
    bool SendAttach(
        uint32_t id, uint64_t length, const std::string& file, const std::string& footer, CMessError& err) override
    {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        m_log->attaches.push_back({id, length, file, footer, bytes});
        return Result(m_log->attachOk, err);
    }
    void ShowWait() override
    {
        ++m_log->waits;
        if (m_log->onShowWait)
            m_log->onShowWait();
    }
    void HideWait() override { ++m_log->hides; }
    bool IsCancelled() override { return m_log->cancelAfter >= 0 && m_log->polls++ >= m_log->cancelAfter; }

private:
    bool Result(bool ok, CMessError& err)
    {
        if (!ok)
            err.SetError("FAKEWEBEDIT0001", 12002, "The server did not answer.");
        return ok;
    }
    std::shared_ptr<WebEditLog> m_log;
};

class ViewCloseEnv : public OptStoreEnv {
public:
    static constexpr const char* kKey = "VIEWKEY-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij";

    void SetUp() override
    {
        OptStoreEnv::SetUp();
        AppTestApp();
        g_MessErr.Clear();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& ch : leaf)
            if (ch == '/')
                ch = '_';
        dir = std::filesystem::temp_directory_path() / ("viewclose-" + std::to_string(getpid()) + "-" + leaf);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        view = std::make_unique<CMainView>(opts, host, player, longOp);
        view->OnInitialUpdate();
    }
    void TearDown() override
    {
        view.reset();
        std::filesystem::remove_all(dir);
        OptStoreEnv::TearDown();
    }

    // A complete recording of one channel of 8 kHz PCM, protected with "secret" when asked,
    // opened in the view.
    std::string Open(const char* name, int seconds = 4, bool protect = false)
    {
        const std::string p = (dir / name).string();
        CHvkMeta meta = hvktest::PcmMeta(1);
        if (protect) {
            HvkCryptInfo info;
            CWorkKey::MakeBlock(kKey, "secret", "override", info);
            meta.SetCrypt(info);
            opts.SetSecurPass(true, "secret");
        }
        structHvkTabl t;
        const uint64_t bytes = uint64_t(seconds) * 16000;
        t.nAudioLen = bytes, t.nPosStep = 1, t.items = {{0, 0}};
        const std::vector<uint8_t> data(size_t(bytes), 0);
        COneErrInfo err;
        EXPECT_TRUE(hvktest::WriteRecording(p, meta, t, data.data(), data.size(), nullptr, &err)) << err.GetText();
        EXPECT_EQ(view->OpenLocalFile(p, false), 1);
        host.steps.clear(); // the open's own close of nothing
        return p;
    }
    std::string Source(const char* name, size_t size)
    {
        const std::string p = (dir / name).string();
        std::ofstream out(p, std::ios::binary);
        for (size_t i = 0; i < size; ++i)
            out.put(char('a' + i % 26));
        return p;
    }
    // Server editing of the open recording with the fake session.
    std::shared_ptr<WebEditLog> BeginWebEdit()
    {
        auto log = std::make_shared<WebEditLog>();
        view->WorkFile()->bWebEditing = true;
        view->SetWebEditMgr(std::make_unique<FakeWebEditMgr>(log));
        return log;
    }
    uint32_t AddBookmark(int64_t pos = 8000) { return view->WorkFile()->book.AddBookmark(pos, 0, false, "judge", 0); }
    std::string FirstError() const { return host.errors.empty() ? std::string() : host.errors[0]; }

    std::filesystem::path dir;
    CMainOpt opts;
    CloseHost host;
    FakeViewPlayer player;
    CWorkFile::LongOp longOp;
    std::unique_ptr<CMainView> view;
};
