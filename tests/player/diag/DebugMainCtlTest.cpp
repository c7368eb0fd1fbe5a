/*
 * Exercises CDebugMainCtl without a window: the tests set its public fields as the dialog's
 * controls would, call an action, and read the outcome from the recording host, the option store
 * and the files the log wrote. The log is a real CDebugProt that writes into a folder made for the
 * test. Controllers made by Make share the fixture's options, log and host, so what one leaves
 * behind, such as a running log or its last error, meets the next one in the same test. For that
 * reason the tests put the host back to its initial state between steps whose calls they count.
 */
#include "DateNumber.h"
#include "DebugMainCtl.h"
#include "DebugProt.h"
#include "MainOpt.h"
#include "MessError.h"
#include "PathUtil.h"
#include "TempConfigRoot.h"
#include "DiagTestText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Stands in for the dialog's window: calls are noted in lists, and questions get a preset answer,
// so no test waits for a user.
class CFakeHost : public IDebugMainHost {
public:
    // The error box is given no text, so the global error's text is copied at the moment of the
    // call; a later g_MessErr.Clear() does not touch the copy.
    void ErrorBox() override { boxes.push_back(g_MessErr.GetPoint()); }
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    void FocusEdit(int control) override { focus = control; }
    bool OpenWithDesktop(const std::string& path) override
    {
        opened.push_back(path);
        return true;
    }
    void RunSysTrace(const std::string& file) override { traces.push_back(file); }

    std::vector<std::string> boxes, messages, questions, opened, traces;
    // Holds for each question until changed; assigning {} to the host sets it back to yes.
    bool answer = true;
    // 0 means that no field was given the focus.
    int focus = 0;
};

// Options in a fresh store, the application's log not started, files in a local folder.
class DebugMainCtlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's files; a
        // folder left over under the same id is deleted first.
        m_dir = fs::path(HVK_TEST_BINARY_DIR) / ("debugdlg-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_log.Setup({}, false, false, 0, 0, 0, 0, false, {}, {}, nullptr, nullptr, nullptr);
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        // The log is stopped before the folder that holds its file is deleted.
        m_log.Stop(true);
        fs::remove_all(m_dir);
        g_MessErr.Clear();
    }
    // The hooks point at the fixture's log and capture this, so a controller must not outlive the
    // test. canWrite is captured by value because the hook is called after Make has returned.
    CDebugMainCtl Make(bool canWrite = true)
    {
        DebugLogHooks hooks;
        hooks.log = &m_log;
        hooks.header = [] { return std::string("HEADER\r\n"); };
        hooks.dumpOptions = [] { return std::string("OPTION DUMP"); };
        hooks.prot = [this](const std::string& t) { m_log.Write(t, true); };
        hooks.canWriteCommon = [canWrite] { return canWrite; };
        return CDebugMainCtl(m_opts, hooks, m_host, (m_dir / "appdata/").string());
    }
    // Builds the path only; neither the file nor a subfolder in the name, as in "none/b.txt", is
    // created.
    std::string File(const char* name) const { return (m_dir / name).string(); }

    // Declared before m_opts, so it is constructed before the options and destroyed after them.
    TempConfigRoot m_root;
    CMainOpt m_opts;
    CDebugProt m_log;
    CFakeHost m_host;
    fs::path m_dir;
};

// The rows differ in the check that stops Apply, if one does. They run in order on one option
// store and one folder, and the last row leaves the log running in b.txt for the check behind the
// loop.
TEST_F(DebugMainCtlTest, ApplyChecksInOrder)
{
    // The rows that expect success need a local folder; elsewhere the "not local" check could stop
    // them as well.
    ASSERT_TRUE(IsOnFixedDrive(m_dir.string()));
    const struct {
        const char* label;
        bool use, canWrite, applyEnabled;
        std::string sys, gen;
        bool result;
        const char* site; // of the error box, or none
        // Start of the expected message, or none.
        const char* message;
        int focus;
        bool started;
    } cases[] = {
        {"switch off: equal names pass", false, true, true, File("a.txt"), File("a.txt"), true, nullptr, nullptr, 0,
            false},
        {"switch off: missing folder passes", false, true, true, File("a.txt"), File("none/b.txt"), true, nullptr,
            nullptr, 0, false},
        {"equal names", true, true, true, File("a.txt"), File("a.txt"), false, "SIEDN6NASE1PC1F", nullptr, 3434, false},
        {"names in another case are two files", true, true, true, File("A.txt"), File("a.txt"), true, nullptr, nullptr,
            0, true},
        {"not local", true, true, true, File("a.txt"), "relative/b.txt", false, "MAIJN1CGOPV6U8I", nullptr, 3431,
            false},
        {"missing folder", true, true, true, File("a.txt"), File("none/b.txt"), false, nullptr, "The folder \"", 3431,
            false},
        {"missing folder below the data folder", true, true, true, File("a.txt"), File("appdata/Debug/b.txt"), true,
            nullptr, nullptr, 0, true},
        {"read-only options, something changed", true, false, true, File("a.txt"), File("b.txt"), false,
            "WYBRD1HF9WB04G3", nullptr, 0, false},
        {"read-only options, nothing changed", true, false, false, File("a.txt"), File("b.txt"), true, nullptr, nullptr,
            0, false},
        {"switch on", true, true, true, File("a.txt"), File("b.txt"), true, nullptr, nullptr, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this stop, a log started by an earlier row would still be active and falsify the
        // check of started.
        m_log.Stop(true);
        g_MessErr.Clear();
        m_host = {};
        CDebugMainCtl ctl = Make(c.canWrite);
        ctl.use = c.use, ctl.sysFile = c.sys, ctl.genFile = c.gen;
        // Marks the dialog as changed. With read-only options this decides the result: an error
        // when something changed, success without a start when nothing did.
        if (c.applyEnabled)
            ctl.EnableApply();
        EXPECT_EQ(ctl.Apply(), c.result);
        EXPECT_EQ(m_host.boxes.size(), c.site ? 1u : 0u);
        if (c.site && !m_host.boxes.empty()) {
            EXPECT_NE(m_host.boxes[0].find(c.site), std::string::npos) << m_host.boxes[0];
        }
        EXPECT_EQ(m_host.messages.size(), c.message ? 1u : 0u);
        if (c.message && !m_host.messages.empty()) {
            // rfind with position 0 can match only at the start, so this is a test for a prefix.
            EXPECT_EQ(m_host.messages[0].rfind(c.message, 0), 0u);
        }
        EXPECT_EQ(m_host.focus, c.focus);
        EXPECT_EQ(m_log.IsActive(), c.started);
        // The options are compared only where Apply succeeded and was allowed to write. The start
        // date is today's number with the switch on and 0 with it off, and the Apply button is
        // disabled again.
        if (c.result && c.canWrite) {
            EXPECT_EQ(m_opts.GetOptStr("DebugFile0"), c.sys);
            EXPECT_EQ(m_opts.GetOptInt("DebugStartOn1"), c.use ? GetDateNumber() : 0);
            EXPECT_FALSE(ctl.ApplyEnabled());
        }
    }
    // Ends the log of the last row before its file is read. The dump hook returns "OPTION DUMP"
    // without a lead; the two spaces before it are the log's indentation.
    m_log.Stop(false);
    EXPECT_NE(ReadAll(File("b.txt")).find("Options after started trace:\r\n  OPTION DUMP"), std::string::npos);
}

// Applying the same file name again must renew the stored start date but leave the running log
// alone, which the counts of start and stop lines show.
TEST_F(DebugMainCtlTest, UnchangedNameWhileRunningKeepsTheLog)
{
    CDebugMainCtl ctl = Make();
    ctl.use = true, ctl.sysFile = File("a.txt"), ctl.genFile = File("b.txt");
    ASSERT_TRUE(ctl.Apply());
    // An old date that the second Apply has to replace with today's; without it, an Apply that
    // left the date alone would pass unnoticed.
    m_opts.SetOptInt("DebugStartOn1", 19990101, true);
    ctl.EnableApply();
    ASSERT_TRUE(ctl.Apply());
    EXPECT_EQ(m_opts.GetOptInt("DebugStartOn1"), GetDateNumber());
    // The log is still running, so what it has written so far is flushed before the file is read.
    m_log.Flush();
    const std::string text = ReadAll(File("b.txt"));
    EXPECT_EQ(Count(text, "START PROTOCOL"), 1u);
    EXPECT_EQ(Count(text, "STOP PROTOCOL"), 0u);

    ctl.genFile = File("c.txt"); // another name: the log moves there
    ASSERT_TRUE(ctl.Apply());
    EXPECT_EQ(m_log.GetLogPath(), File("c.txt"));
    EXPECT_EQ(ctl.FileInUse(), File("c.txt"));
    EXPECT_EQ(Count(ReadAll(File("b.txt")), "STOP PROTOCOL"), 1u);
}

// Clearing works on the file named in the field: the running log's own file is emptied without a
// question, another file is deleted only after a yes.
TEST_F(DebugMainCtlTest, ClearEmptiesTheRunningLogAndAsksForAnotherFile)
{
    CDebugMainCtl ctl = Make();
    ctl.use = true, ctl.sysFile = File("a.txt"), ctl.genFile = File("b.txt");
    ASSERT_TRUE(ctl.Apply());
    m_log.Write("BEFORE CLEAR\r\n");
    m_log.Flush();
    ctl.OnClear();
    EXPECT_TRUE(m_host.questions.empty());
    EXPECT_TRUE(m_log.IsActive());
    m_log.Flush();
    std::string text = ReadAll(File("b.txt"));
    EXPECT_EQ(text.find("BEFORE CLEAR"), std::string::npos);
    // The cleared log does not stay empty: the option dump is written into it again.
    EXPECT_NE(text.find("OPTION DUMP"), std::string::npos);

    std::ofstream(File("other.txt")) << "keep me";
    // From here the field names a file that is not the running log's. A no keeps it, a yes deletes
    // it, and in both cases the log goes on in b.txt.
    ctl.genFile = File("other.txt");
    m_host.answer = false;
    ctl.OnClear();
    ASSERT_EQ(m_host.questions.size(), 1u);
    EXPECT_TRUE(fs::exists(File("other.txt")));
    m_host.answer = true;
    ctl.OnClear();
    EXPECT_FALSE(fs::exists(File("other.txt")));
    EXPECT_TRUE(m_log.IsActive());
    EXPECT_EQ(m_log.GetLogPath(), File("b.txt"));

    // A name that differs from the running log's only in case is another file: asked about,
    // and kept when the answer is no.
    std::ofstream(File("B.txt")) << "another file";
    ctl.genFile = File("B.txt");
    m_host = {};
    m_host.answer = false;
    ctl.OnClear();
    EXPECT_EQ(m_host.questions.size(), 1u);
    EXPECT_EQ(ReadAll(File("B.txt")), "another file");
    EXPECT_TRUE(fs::exists(File("b.txt")));
}

TEST_F(DebugMainCtlTest, ViewOpensTextFilesOnlyAndFolderStates)
{
    CDebugMainCtl ctl = Make();
    std::ofstream(File("text.txt")) << "a trace\r\n";
    // The length is given because the zero bytes would otherwise end the string after "MZ".
    std::ofstream(File("bin.txt"), std::ios::binary) << std::string("MZ\0\0\x90", 5);
    ctl.View(File("text.txt"));
    ctl.View(File("bin.txt"));
    // The text file is opened itself; for the binary one its folder is opened instead.
    EXPECT_EQ(m_host.opened, (std::vector<std::string> {File("text.txt"), m_dir.string()}));

    ctl.sysFile = File("text.txt");
    ctl.genFile = File("missing/deeper/gen.txt");
    ctl.use = false;
    // The size is 7 characters and a line break of 2, so 9 bytes. The general file's edit, view
    // and clear are off, as the switch is off and the file does not exist.
    const DebugControls c = ctl.Controls();
    EXPECT_TRUE(c.viewSys);
    EXPECT_TRUE(c.openSys);
    EXPECT_EQ(c.sizeSys, "size: 9 bytes");
    EXPECT_FALSE(c.genEdit);
    EXPECT_FALSE(c.viewGen);
    EXPECT_FALSE(c.clear);
    EXPECT_TRUE(c.openGen); // the nearest existing folder is one
    EXPECT_TRUE(c.restore);

    m_host = {};
    // A missing folder that is not the default one is reported and not created.
    ctl.OpenFolder(File("missing/gen.txt"), "DebugFile1");
    EXPECT_EQ(m_host.messages.size(), 1u);
    EXPECT_TRUE(m_host.opened.empty());
    const std::string def = m_opts.DefOptStr("DebugFile1");
    ctl.OpenFolder(def, "DebugFile1"); // the default folder is made
    EXPECT_TRUE(FolderExists(SplitPath(def).FolderNoBs));
    EXPECT_EQ(m_host.opened.size(), 1u);
}

TEST_F(DebugMainCtlTest, DefaultsCompareExactly)
{
    CDebugMainCtl ctl = Make();
    ctl.sysFile = File("a.txt");
    ctl.use = true;
    EXPECT_FALSE(ctl.IsDefault());
    ctl.RestoreDefaults();
    EXPECT_TRUE(ctl.IsDefault());
    EXPECT_TRUE(ctl.ApplyEnabled());
    EXPECT_FALSE(ctl.use);
    EXPECT_EQ(ctl.genFile, m_opts.DefOptStr("DebugFile1"));
    // Changing nothing but the case must already count as a change. The cast is needed because
    // toupper is undefined for negative char values.
    for (char& ch : ctl.sysFile)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(ctl.IsDefault());
    EXPECT_TRUE(ctl.Controls().restore);
}

// Three targets: an existing file that is no trace, a new file, and a folder of that name.
TEST_F(DebugMainCtlTest, SystemTraceAsksBeforeReplacingAnotherFile)
{
    CDebugMainCtl ctl = Make();
    ctl.use = false, ctl.genFile = File("b.txt");
    ctl.sysFile = File("notes.txt");
    std::ofstream(File("notes.txt")) << "my notes";
    m_host.answer = false;
    // The question comes first; after a no, the trace is not started.
    ctl.OnCreateSysTrace();
    ASSERT_EQ(m_host.questions.size(), 1u);
    EXPECT_NE(m_host.questions[0].find("is not a trace file"), std::string::npos);
    EXPECT_TRUE(m_host.traces.empty());

    m_host = {};
    ctl.sysFile = File("sys.txt");
    // The host answers yes again after the reset. The name is stored in the options although Apply
    // was not called.
    ctl.OnCreateSysTrace();
    ASSERT_EQ(m_host.questions.size(), 1u); // only the warning that it takes a while
    EXPECT_EQ(m_host.questions[0].rfind("Creation of this file may take a few minutes.", 0), 0u);
    EXPECT_EQ(m_host.traces, (std::vector<std::string> {File("sys.txt")}));
    EXPECT_EQ(m_opts.GetOptStr("DebugFile0"), File("sys.txt"));

    m_host = {};
    fs::create_directory(File("dir.txt"));
    ctl.sysFile = File("dir.txt");
    ctl.OnCreateSysTrace();
    // A folder cannot be replaced by a file, so there is a message and no trace.
    EXPECT_EQ(m_host.messages.size(), 1u);
    EXPECT_TRUE(m_host.traces.empty());
}

TEST_F(DebugMainCtlTest, FailedLogAtOpeningShowsTheLink)
{
    CDebugMainCtl ctl = Make();
    // Below the data folder, so only the log's start finds that the folder cannot be made.
    fs::create_directories(m_dir / "appdata");
    // With a plain file in the place of the folder, appdata/plain cannot be created, whoever runs
    // the test.
    std::ofstream(File("appdata/plain")) << "a file, not a folder";
    ctl.use = true, ctl.sysFile = File("a.txt"), ctl.genFile = File("appdata/plain/b.txt");
    ctl.EnableApply();
    EXPECT_FALSE(ctl.Apply());
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_NE(m_host.boxes[0].find("8IR7MK5TCFQNHV3"), std::string::npos);
    // The name that was tried is still reported as the file in use, though the log is not active.
    EXPECT_EQ(ctl.FileInUse(), File("appdata/plain/b.txt"));
    ASSERT_FALSE(m_log.IsActive());
    ASSERT_NE(m_log.GetLastLogError(), 0u);
    // Sets the options as for a log that should be running. The new controller shares m_log, which
    // is inactive and holds an error, so Init shows the link, clears the switch and enables Apply.
    m_opts.SetOptBool("DebugUse1", true, true);
    m_opts.SetOptStr("DebugFile1", File("appdata/plain/b.txt"), true);
    CDebugMainCtl again = Make();
    again.Init();
    EXPECT_TRUE(again.LinkShown());
    EXPECT_FALSE(again.use);
    EXPECT_TRUE(again.ApplyEnabled());
    m_host = {};
    // The link brings up the failure on request, with a code other than the one Apply showed.
    again.OnErrorLink();
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_NE(m_host.boxes[0].find("UQQOQSZ6RRB5EBS"), std::string::npos);
}

} // namespace
