// The options dialog's tests: one QApplication (offscreen), a host that records the boxes it
// is asked to show and answers questions from a queue, a foot-control fake, and a page whose
// protocol answers are set by the test.
#pragma once
#include "FootMap.h"
#include "HotKeys.h"
#include "MainOpt.h"
#include "MessError.h"
#include "MixerDevs.h"
#include "Opt.h"
#include "OptExt.h"
#include "OptHost.h"
#include "SineTone.h"
#include "WaveDevList.h"
#include "WaveDevs.h"
#include "player/settings/OptStoreEnv.h"

#include <QApplication>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Creates the application on the first call and returns the same one afterwards. QApplication
// keeps references to argc and argv, so they are static and live as long as it does. The object is
// never deleted, which keeps it out of the destruction of statics at exit.
inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "OptionsUiTests";
    static char* argv[] = {name, nullptr};
    // A platform named in the environment wins, which lets the hot-key test run on a real X
    // server.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Plays the foot controls from its public fields. Connections stay in the map after
// DisconnectFCtrl, which only records the call, so a released id can still be asked about.
class FakeFootMap : public IFootMap {
public:
    struct Conn {
        int code;
        std::string name;
        int status;
        std::vector<int> listeners;
    };
    int ConnectFCtrl(int devCode, const std::string& name, int listener, int) override
    {
        // The answer 0 means no connection. Real ids start at 10 and cannot be mistaken for it.
        if (refuse)
            return 0;
        const int id = nextId++;
        // The status is copied at this moment; a later change of statusOfNew affects new
        // connections only.
        conns[id] = {devCode, name, statusOfNew, {listener}};
        return id;
    }
    void DisconnectFCtrl(int id, int listener) override { disconnects.push_back({id, listener}); }
    // Fills in just the values whose pointers are given. For an unknown id it returns false and
    // leaves them all alone.
    bool GetFCtrlInfo(int id, int* code, std::string* name, int* listener, int* value) override
    {
        auto it = conns.find(id);
        if (it == conns.end())
            return false;
        if (code)
            *code = it->second.code;
        if (name)
            *name = it->second.name;
        if (listener)
            *listener = it->second.listeners.empty() ? 0 : it->second.listeners.front();
        if (value)
            *value = 0;
        return true;
    }
    // The status pointer must be valid, while err may be null. An error text is set only for a
    // status other than 0.
    bool GetFCtrlStatus(int id, int* status, CMessError* err) override
    {
        auto it = conns.find(id);
        if (it == conns.end())
            return false;
        *status = it->second.status;
        if (err && it->second.status != 0)
            err->SetError("TESTFOOTERR0001", 5, "device said no");
        return true;
    }
    std::vector<FCtrlList> GetFoundFCtrls() override
    {
        ++listings;
        return found;
    }
    bool IsHeldElsewhere(int, const std::string&) override { return heldElsewhere; }
    // Without wizardFinish the caller's values stay as they were; otherwise they are replaced as a
    // whole by wizardResult.
    int RunWizard(QWidget*, FootWizValues& v) override
    {
        ++wizardRuns;
        if (!wizardFinish)
            return 2;
        v = wizardResult;
        return kWizardFinish;
    }

    std::map<int, Conn> conns;
    int nextId = 10;
    bool refuse = false;
    int statusOfNew = 0;
    std::vector<FCtrlList> found;
    bool heldElsewhere = false;
    int listings = 0;
    int wizardRuns = 0;
    bool wizardFinish = false;
    FootWizValues wizardResult;
    // Holds id and listener of each call in order, with ids that were never connected included.
    std::vector<std::pair<int, int>> disconnects;
};

// A page whose protocol answers the test decides (stands for the docket-fields page).
class FakePage : public COptExt {
public:
    explicit FakePage(COpt* owner) : COptExt(owner, 139) { }
    bool LeavePage(int apply) override
    {
        // Recorded before the answer, so refused attempts are listed too.
        leaveCalls.push_back(apply);
        return leaveOk;
    }
    bool SaveOpt() override
    {
        // Counts attempts, not successes. On a refusal the text waits in g_MessErr until the
        // dialog calls MessErrBox.
        ++saves;
        if (!saveOk) {
            g_MessErr.SetError("TESTPAGEFAIL001", 0, "page refused");
            return false;
        }
        return true;
    }
    bool leaveOk = true;
    bool saveOk = true;
    int saves = 0;
    std::vector<int> leaveCalls;
};

// Stands for the application around the dialog. Tests set its switches before the step they want
// to influence and read its counters and lists afterwards. Nothing is reset between dialogs of one
// test, apart from the docket page, which is new each time.
class FakeHost : public IOptHost {
public:
    FakeHost()
    {
        waves.InitFrom(
            0, {{"default", "Default Audio Device", -1, "", -1}, {"null", "Discard all samples", -1, "", -1}});
        keys.Init(CTextOrId("HKValue"), kKeyTable, 2);
        const std::vector<uint32_t> none;
        // An empty list leaves the keys of the table in place, so the tests start with its
        // defaults.
        keys.Load(&none);
    }
    CMainOpt& AppOptions() override { return app; }
    bool CanWriteOpt() override
    {
        // The reason has to be set before returning false, since the dialog then just asks for
        // MessErrBox.
        if (!canWrite)
            g_MessErr.SetError("MXDLVLIZDQLXCB6", 0, "You don't have permission to change these parameters.");
        return canWrite;
    }
    bool IsMultiInstance() override { return multi; }
    bool SaveOpt(bool force) override
    {
        // Attempts that fail are counted as well. As long as persist is false, success is reported
        // without writing anything.
        ++saves;
        if (!saveOk) {
            g_MessErr.SetError("TMJMJERSO0N32FL", 0, "An error occurred when writing the options.");
            return false;
        }
        return !persist || app.WriteRegOpt(&g_MessErr, force);
    }
    void MessErrBox() override
    {
        // Text and point are read before Clear() empties the shared error, so errors and points
        // get one entry each per box and share an index.
        errors.push_back(g_MessErr.GetText());
        points.push_back(g_MessErr.GetPoint());
        g_MessErr.Clear();
    }
    int MessageBox(const std::string& text, uint32_t) override
    {
        boxes.push_back(text);
        // With no answer queued the box is answered with OK, so a question nobody expected does
        // not stop a test; it shows in the size of boxes.
        if (answers.empty())
            return kIdOk;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowHelp(unsigned context) override { help.push_back(context); }
    CHotKeys* HotKeys() override { return &keys; }
    QWidget* HotKeyWindow() override { return keyWindow; }
    const CWaveDevs* WaveDevs() override { return noWaves ? nullptr : &waves; }
    const CMixerDevs* MixerDevs() override { return &mixers; }
    IFootMap* FootMap() override { return &foot; }
    int& ViewFCtrlId() override { return viewFCtrlId; }
    bool PedalRedirect() override { return redirect; }
    std::string ProductName() override { return "Halvern Player"; }
    bool PlayTone(const CSineTone& tone) override
    {
        // Only the size is kept, and also when the tone is then reported as failed.
        toneBytes = tone.GetDataSize();
        return toneOk;
    }
    bool RunGenAdv(QWidget*, GenAdvValues& v) override
    {
        if (!advChange)
            return false;
        v = advValues;
        return true;
    }
    COptExt* CreateNotaPage(COpt* owner) override
    {
        // Just a plain pointer to the page of the newest dialog, whose counters therefore start at
        // 0.
        nota = new FakePage(owner);
        return nota;
    }

    // The first two values of an entry are the function's id and its default key; the id returns
    // in the upper half of the stored HKValue numbers.
    static constexpr HotKeyDefault kKeyTable[2] = {{12, 0x0370, 0, 0}, {20, 0x0371, 0, 100}};

    CMainOpt app;
    CWaveDevs waves;
    CMixerDevs mixers;
    CHotKeys keys;
    QWidget* keyWindow = nullptr;
    FakeFootMap foot;
    FakePage* nota = nullptr;
    bool noWaves = false;
    bool canWrite = true;
    bool multi = false;
    bool saveOk = true;
    bool persist = false;
    bool redirect = false;
    bool toneOk = true;
    bool advChange = false;
    GenAdvValues advValues;
    int viewFCtrlId = 0;
    int saves = 0;
    uint32_t toneBytes = 0;
    std::vector<std::string> errors, points, boxes;
    std::deque<int> answers;
    std::vector<unsigned> help;
};

// A fresh settings store per test, the application's option set read from it.
class OptDlgTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        // The store has to exist before the options can be read from it below.
        OptStoreEnv::SetUp();
        TestApp();
        // The option sets check device choices against the process-wide lists.
        SetWaveDevList(std::shared_ptr<const IWaveDevList>(&host.waves, [](const IWaveDevList*) {}));
        // The host owns both lists, so the shared pointers get deleters that do nothing.
        SetMixerDevList(std::shared_ptr<const IMixerDevList>(&host.mixers, [](const IMixerDevList*) {}));
        ASSERT_TRUE(host.app.ReadRegOpt(kProduct, Hkcu()));
        // Switched on after the options have been read; from now on SaveOpt really writes.
        host.persist = true;
    }
    void TearDown() override
    {
        // The dialog goes first, because it uses the host and stores its last page and column
        // widths at its end. The lists are then taken back, as they point into the host, and the
        // store is closed last.
        dlg.reset();
        SetWaveDevList(nullptr);
        SetMixerDevList(nullptr);
        OptStoreEnv::TearDown();
    }
    COpt& Open(bool readOnly = false)
    {
        // The new dialog is built before the old one is destroyed, so what the old one stores at
        // its end comes too late for it. Where that matters, reset dlg first.
        dlg = std::make_unique<COpt>(nullptr, host, readOnly);
        return *dlg;
    }
    // Needs an open dialog. Returns null when the page at that place is of another class.
    template<class P> P* Page(int ordinal)
    {
        dlg->SelectPage(ordinal);
        return qobject_cast<P*>(dlg->PageAt(ordinal));
    }

    // Declared before dlg, so that it is destroyed after the dialog that refers to it.
    FakeHost host;
    std::unique_ptr<COpt> dlg;
};
