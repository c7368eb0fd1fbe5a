// The real program on an X server: it shows its main frame with the product's title at a
// fixed size and ends with status 0 when the window manager's close request arrives.
#include "AppInfo.h"
#include "AppTestApp.h"
#include "InstallRecord.h"
#include "TempConfigRoot.h"
#include "Tarnlib/Include/UiToolkit/XvfbRerun.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

namespace {
constexpr const char* kStarted = "APP-LIVE-X-STARTED";

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

std::vector<uint8_t> Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
{
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1024), nullptr);
    std::vector<uint8_t> out;
    if (r) {
        const auto* p = static_cast<const uint8_t*>(xcb_get_property_value(r));
        const int len = xcb_get_property_value_length(r);
        out.assign(p, p + len);
    }
    free(r);
    return out;
}

// The mapped top-level window of the process, or none.
xcb_window_t FindMappedWindowOf(xcb_connection_t* c, xcb_window_t root, uint32_t pid)
{
    const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    xcb_window_t found = XCB_WINDOW_NONE;
    if (!tree)
        return found;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        const auto v = Property(c, kids[i], pidAtom, XCB_ATOM_CARDINAL);
        uint32_t p = 0;
        if (v.size() < 4 || (std::memcpy(&p, v.data(), 4), p != pid))
            continue;
        auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            found = kids[i];
        free(a);
    }
    free(tree);
    return found;
}

// The X server's close request, repeated as a user would click again: a request that arrives
// right after start-up is now and then not acted on (seen under load), and a repeated one is
// ignored while a close runs.
bool CloseByWindowManager(xcb_connection_t* c, xcb_window_t win, QProcess& player)
{
    xcb_client_message_event_t ev {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = win;
    ev.type = Atom(c, "WM_PROTOCOLS");
    ev.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    for (int i = 0; i < 20; ++i) {
        xcb_send_event(c, 0, win, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        xcb_flush(c);
        if (player.waitForFinished(1000))
            return true;
    }
    return false;
}

QByteArray ReadLog(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WaitForLog(const QString& path, const char* text)
{
    return WaitUntil([&] { return ReadLog(path).contains(text); }, 20000);
}

// One player process with a log of its own.
struct Player {
    QString log;
    QProcess proc;
    void Start(const QString& logPath, const QStringList& extra = {})
    {
        log = logPath;
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(HVK_TEST_BINARY_DIR "/hvplayer", QStringList {"-DebugFile1", log} + extra);
    }
};
} // namespace

TEST(PlayerDesktop, ShowsItsFrameAndClosesCleanlyOnAnXServer)
{
    if (IsXvfbLiveRun("HVK_APP_LIVE"))
        GTEST_SKIP() << "this is the live run itself";
    AppTestApp();
    if (QStandardPaths::findExecutable("dbus-run-session").isEmpty())
        GTEST_SKIP() << "dbus-run-session not found (scripts/install-deps installs dbus-daemon)";
    // The players run on a session bus of their own, as on a desktop.
    const XvfbRun run = RerunUnderXvfb(
        "HVK_APP_LIVE", "PlayerDesktopLive.*", kStarted, {"-screen", "0", "1280x1024x24"}, {"dbus-run-session", "--"});
    if (!run.skipReason.empty())
        GTEST_SKIP() << run.skipReason;
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test.")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("FAILED")) << run.output.toStdString();
}

// Two instances: each finds the other on the bus; the second starts where the first one's
// frame is and, when it goes, hands the hot keys back to the first; both end with status 0.
TEST(PlayerDesktopLive, FrameTitleFixedSizeTwoInstancesAndCloseRequests)
{
    if (!IsXvfbLiveRun("HVK_APP_LIVE"))
        GTEST_SKIP() << "runs on an X server started by PlayerDesktop";
    std::cout << kStarted << std::endl;
    AppTestApp();
    TempConfigRoot config;
    ASSERT_TRUE(WriteInstallRecord(CAppInfo(), config.Dir(), nullptr));
    hvk::platform::regtest::CloseStores();
    QStringList extra;
    const QString sample = HVK_TEST_BINARY_DIR "/sample/court-sample.hvk";
    if (QFile::exists(sample))
        extra << sample;
    Player first;
    first.Start(QString::fromStdString(config.Dir() + "/first.txt"), extra);
    ASSERT_TRUE(first.proc.waitForStarted(10000));

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto windowOf = [&](QProcess& p) {
        xcb_window_t w = XCB_WINDOW_NONE;
        const auto pid = static_cast<uint32_t>(p.processId());
        WaitUntil([&] { return (w = FindMappedWindowOf(c, root, pid)) != XCB_WINDOW_NONE; }, 20000);
        return w;
    };
    // The close request goes out once the program runs its event loop.
    ASSERT_TRUE(WaitForLog(first.log, "InitInstance<<")) << ReadLog(first.log).toStdString();
    const xcb_window_t win = windowOf(first.proc);
    ASSERT_NE(win, xcb_window_t(XCB_WINDOW_NONE));

    // The open recording (opened once the event loop runs) names itself in front of the program;
    // another test may hold the sample at the same time, so it may say it opened read-only.
    const std::string tail = " - Halvern Player";
    std::string shown;
    auto named = [&] {
        if (extra.isEmpty())
            return shown == "Halvern Player";
        return shown.rfind("court-sample.hvk", 0) == 0 && shown.size() > tail.size()
            && shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0;
    };
    WaitUntil(
        [&] {
            const auto title = Property(c, win, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"));
            shown.assign(title.begin(), title.end());
            return named();
        },
        10000);
    EXPECT_TRUE(named()) << shown;
    const auto hints = Property(c, win, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    ASSERT_GE(hints.size(), 9 * 4u);
    uint32_t h[9];
    std::memcpy(h, hints.data(), sizeof h);
    // The window manager may widen the frame, from the narrowest its layouts allow; its height
    // is the form's.
    EXPECT_LT(h[5], h[7]);
    EXPECT_EQ(h[6], h[8]);
    EXPECT_GT(h[5], 0u);

    Player second;
    second.Start(QString::fromStdString(config.Dir() + "/second.txt"));
    ASSERT_TRUE(second.proc.waitForStarted(10000));
    ASSERT_TRUE(WaitForLog(second.log, "InitInstance<<")) << ReadLog(second.log).toStdString();
    EXPECT_TRUE(ReadLog(second.log).contains("Other instance: main (")) << ReadLog(second.log).toStdString();
    const xcb_window_t win2 = windowOf(second.proc);
    ASSERT_NE(win2, xcb_window_t(XCB_WINDOW_NONE));
    ASSERT_TRUE(CloseByWindowManager(c, win2, second.proc)) << ReadLog(second.log).toStdString();
    EXPECT_EQ(second.proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.proc.exitCode(), 0);
    EXPECT_TRUE(ReadLog(second.log).contains("ExitInstance<<(0)")) << ReadLog(second.log).toStdString();
    EXPECT_TRUE(WaitForLog(first.log, "HotKeysReload")) << ReadLog(first.log).toStdString();

    const bool ended = CloseByWindowManager(c, win, first.proc);
    xcb_disconnect(c);
    const QByteArray text = ReadLog(first.log);
    ASSERT_TRUE(ended) << text.toStdString();
    EXPECT_EQ(first.proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.proc.exitCode(), 0);
    EXPECT_TRUE(text.contains("ExitInstance<<(0)")) << text.toStdString();
    EXPECT_FALSE(text.contains("MessErrBox_show")) << text.toStdString();
}
