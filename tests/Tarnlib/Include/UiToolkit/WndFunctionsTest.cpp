/*
 * Checks the way from a user's locale to a typed symbol, and some small window helpers. A locale
 * gives a code page, the code page gives a character set, and the set decides which entries of the
 * symbol table a two-key sequence can reach; the filter applies this to the key events of real
 * edit widgets. The other tests cover text in parentheses, a font enlarged for low DPI and the
 * texts of power events, the last of them fed by a real D-Bus signal.
 */
#include "PowerEvent.h"
#include "ScreenSaverListener.h"
#include "SymbolKeyFilter.h"
#include "UiTestApp.h"
#include "WndFunctions.h"

#include <QDBusMessage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(SymbolKeys, CharsetFromCodePageTable)
{
    // 10000 and 19999 both give 77 while 20000 gives 0, which fixes the upper edge; 436, one below
    // 437, gives 0 too. As 0 is also the answer for 1252, a caller cannot tell an unknown code
    // page from that one.
    const std::pair<unsigned, int> cases[] = {
        {874, 222},
        {932, 128},
        {950, 136},
        {1250, 238},
        {1251, 204},
        {1252, 0},
        {1253, 161},
        {1254, 162},
        {1255, 177},
        {1256, 178},
        {1257, 186},
        {1258, 163},
        {10000, 77},
        {19999, 77},
        {437, 255},
        {869, 255},
        {850, 255},
        {65001, 0},
        {436, 0},
        {20000, 0},
    };
    for (auto [cp, cs] : cases)
        EXPECT_EQ(CharsetFromCodePage(cp), cs) << cp;
}

TEST(SymbolKeys, SymbolBytesBecomeUnicodeThroughTheirCodePage)
{
    // The set decides what a byte means: 0xE8 is č in windows-1250 but would be è in windows-1252.
    // Symbol fonts map to the private use area, 0xF000 plus the byte, and 0x81, which has no
    // character in windows-1252, comes through as the control code of the same number.
    EXPECT_EQ(SymbolToUtf8(0xE9, kCharsetAnsi), "\u00E9");
    EXPECT_EQ(SymbolToUtf8(0x80, kCharsetAnsi), "\u20AC");
    EXPECT_EQ(SymbolToUtf8(0xE8, kCharsetEastEurope), "\u010D");
    EXPECT_EQ(SymbolToUtf8(0x61, kCharsetSymbol), "\uF061");
    EXPECT_EQ(SymbolToUtf8(0x81, kCharsetAnsi), "\u0081");
}

TEST(SymbolKeys, TableLooksUpPerCharset)
{
    SymbolKeyTable t = BuildSymbolKeyTable();
    EXPECT_EQ(FindSymbolByHotKey(t, kSymKeyCtrl | '\'', 'e', kCharsetAnsi), 0xE9);
    EXPECT_EQ(FindSymbolByHotKey(t, kSymKeyCtrl | kSymKeyAlt | '^', 's', kCharsetEastEurope), 0x9A);
    EXPECT_EQ(FindSymbolByHotKey(t, kSymKeyCtrl | '`', 'a', kCharsetEastEurope), 0); // no à in windows-1250
    EXPECT_TRUE(IsSymbolHotKey(t, kSymKeyCtrl | '\'', kCharsetAnsi));
    // A bare letter without the Ctrl flag starts no sequence, though it may well end one.
    EXPECT_FALSE(IsSymbolHotKey(t, 'e', kCharsetAnsi));
}

TEST(SymbolKeys, HotKeyTextsOfSymbols)
{
    const SymbolKeyTable t = BuildSymbolKeyTable();
    // The reverse look-up, from symbol to keys. The text is empty where the set has no sequence
    // for the symbol: 65 is a plain A, and 138 has keys in the East European set but none in 163.
    struct Row {
        uint8_t symbol, charset;
        const char* text;
    } rows[] = {
        {193, kCharsetAnsi, "Ctrl+', A"},
        {65, kCharsetAnsi, ""},
        {225, kCharsetAnsi, "Ctrl+', a"},
        {138, kCharsetEastEurope, "Ctrl+Alt+^, S"},
        {138, 163, ""},
        {223, kCharsetAnsi, "Ctrl+&, s"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SymbolHotKeyText(t, r.symbol, r.charset), r.text) << int(r.symbol) << "/" << int(r.charset);
}

TEST(SymbolKeys, CodePageOfTheUsersLocale)
{
    // The encoding suffix does not matter, but the territory does (zh_TW gives 950, zh_CN 936),
    // and so does the modifier: sr_RS@latin gives 1250, sr_RS alone 1251. Locales without a page
    // of their own, the empty one included, end at 1252.
    struct Row {
        const char* locale;
        unsigned codePage;
    } rows[] = {
        {"pl_PL.UTF-8", 1250},
        {"cs_CZ", 1250},
        {"hu_HU.UTF-8", 1250},
        {"ru_RU.UTF-8", 1251},
        {"tr_TR.UTF-8", 1254},
        {"el_GR.UTF-8", 1253},
        {"lt_LT.UTF-8", 1257},
        {"vi_VN", 1258},
        {"sr_RS@latin", 1250},
        {"sr_RS", 1251},
        {"zh_TW.UTF-8", 950},
        {"zh_CN.UTF-8", 936},
        {"en_US.UTF-8", 1252},
        {"de_DE", 1252},
        {"C.UTF-8", 1252},
        {"POSIX", 1252},
        {"", 1252},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CodePageOfLocale(r.locale), r.codePage) << r.locale;
    // The charset a note font without one of its own gets: code page 936 is not in the table.
    EXPECT_EQ(CharsetFromCodePage(CodePageOfLocale("zh_CN.UTF-8")), 0);
    EXPECT_EQ(CharsetFromCodePage(CodePageOfLocale("pl_PL.UTF-8")), kCharsetEastEurope);
}

struct SymbolEditFixture : ::testing::Test, WithApp {
    // The filter is built from table, which must stay declared above it; edit comes last and is
    // attached in the body, when both exist. The lambda reads charset each time it is asked, so a
    // test can change the set between two sequences.
    SymbolEditFixture() : filter(table, [this] { return charset; })
    {
        filter.Attach(&edit);
        edit.show();
    }
    void Key(int key, Qt::KeyboardModifiers mod = Qt::NoModifier) { QTest::keyClick(&edit, Qt::Key(key), mod); }
    SymbolKeyTable table = BuildSymbolKeyTable();
    uint8_t charset = kCharsetDefault;
    CSymbolKeyFilter filter;
    QLineEdit edit;
};

TEST_F(SymbolEditFixture, TwoKeySymbolTyped)
{
    // Ctrl+' is held back as the first key and E completes it to é. That closes the sequence, so
    // the X is typed as it is.
    Key(Qt::Key_Apostrophe, Qt::ControlModifier);
    Key(Qt::Key_E);
    Key(Qt::Key_X);
    EXPECT_EQ(edit.text(), QString::fromUtf8("\u00E9x"));
}

// The filter keeps its own table: one made from a temporary still types symbols.
TEST(SymbolKeyFilterTable, AFilterFromATemporaryTableKeepsWorking)
{
    TestApp();
    CSymbolKeyFilter filter(BuildSymbolKeyTable(), [] { return kCharsetDefault; });
    QLineEdit edit;
    ASSERT_TRUE(filter.Attach(&edit));
    edit.show();
    QTest::keyClick(&edit, Qt::Key_Apostrophe, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_E);
    EXPECT_EQ(edit.text(), QString::fromUtf8("\u00E9"));
}

TEST_F(SymbolEditFixture, CaronAndOtherCharsets)
{
    Key(Qt::Key_AsciiCircum, Qt::ControlModifier | Qt::AltModifier);
    // The char overload sends the text "S" as given, while Key() with a Qt::Key letter sends lower
    // case; hence a capital Š here and a small ž below.
    QTest::keyClick(&edit, 'S');
    charset = kCharsetEastEurope;
    Key(Qt::Key_AsciiCircum, Qt::ControlModifier | Qt::AltModifier);
    Key(Qt::Key_Z);
    EXPECT_EQ(edit.text(), QString::fromUtf8("\u0160\u017E"));
}

TEST_F(SymbolEditFixture, UnrelatedSecondKeyPassesAndSequenceStaysOpen)
{
    Key(Qt::Key_Apostrophe, Qt::ControlModifier);
    Key(Qt::Key_Q); // no symbol: typed as it is, the first key still waits
    Key(Qt::Key_A);
    EXPECT_EQ(edit.text(), QString::fromUtf8("q\u00E1"));
    // The á has closed the sequence, and a function key adds no text of its own.
    Key(Qt::Key_F1);
    EXPECT_EQ(edit.text(), QString::fromUtf8("q\u00E1"));
}

TEST_F(SymbolEditFixture, ReadOnlyEditConsumesWithoutInserting)
{
    edit.setReadOnly(true);
    // The waiting first key is handed in directly instead of being typed. Although nothing is
    // inserted, the event counts as handled and pending goes back to 0, so the next key is not
    // taken for a second one.
    uint16_t pending = kSymKeyCtrl | '\'';
    QKeyEvent e(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, "e");
    EXPECT_TRUE(filter.HandleSymbolKey(&edit, &e, pending));
    EXPECT_EQ(pending, 0);
    EXPECT_TRUE(edit.text().isEmpty());
}

TEST(SymbolKeyFilter, PlainTextEditAndNonEdits)
{
    TestApp();
    SymbolKeyTable table = BuildSymbolKeyTable();
    CSymbolKeyFilter filter(table, [] { return kCharsetAnsi; });
    QPlainTextEdit plain;
    QWidget other;
    EXPECT_TRUE(filter.Attach(&plain));
    // A widget that is no text edit is refused, and the caller learns it from the result.
    EXPECT_FALSE(filter.Attach(&other));
    QTest::keyClick(&plain, Qt::Key_Colon, Qt::ControlModifier);
    QTest::keyClick(&plain, 'U');
    EXPECT_EQ(plain.toPlainText(), QString::fromUtf8("\u00DC"));
}

TEST(FormatParenText, CutsAtFortyCodePoints)
{
    EXPECT_EQ(FormatParenText(""), "");
    // The dots begin at 40 characters, not 41: s40 is shown in full and still gets them. The limit
    // counts characters, so of the 41 é below the first 40 stay, which are 80 bytes.
    std::string s39(39, 'a'), s40(40, 'b');
    EXPECT_EQ(FormatParenText(s39), " (" + s39 + ")");
    EXPECT_EQ(FormatParenText(s40), " (" + s40 + "...)");
    std::string e41;
    for (int i = 0; i < 41; ++i)
        e41 += "\u00E9";
    EXPECT_EQ(FormatParenText(e41), " (" + e41.substr(0, 80) + "...)");
}

TEST(EnlargeFontForLowDpi, OnePointMoreAtLowLevels)
{
    QFont f;
    f.setPixelSize(11); // 8 points at 96 DPI
    QFont out;
    // 11 pixels at 96 DPI are about 8 points, and 9 points are 9 * 96 / 72 = 12 pixels. At level
    // 2, or at level 3 with 144 DPI, the answer is false and the font needs no change.
    ASSERT_TRUE(EnlargeFontForLowDpi(f, out, 1, 96));
    EXPECT_EQ(out.pixelSize(), 12);
    EXPECT_FALSE(EnlargeFontForLowDpi(f, out, 2, 96));
    EXPECT_FALSE(EnlargeFontForLowDpi(f, out, 3, 144));
}

TEST(DescribePowerBroadcast, Texts)
{
    PowerEvent off = CScreenSaverListener::EventOf(true);
    off.screenSaverTimeout = 600;
    EXPECT_EQ(DescribePowerBroadcast(off),
        "WM_POWERBROADCAST(the monitor is off) (screensaver enable=1, time-out=600 sec)\r\n");
    EXPECT_EQ(
        DescribePowerBroadcast(CScreenSaverListener::EventOf(false)), "WM_POWERBROADCAST(the monitor is on) \r\n");
    // An event that names the monitor but carries no state gives a question mark; one without any
    // setting, as in the last line of the test, gives the bare message name.
    PowerEvent unknown;
    unknown.setting = PowerEvent::Setting::MonitorPower;
    EXPECT_EQ(DescribePowerBroadcast(unknown), "WM_POWERBROADCAST(the monitor is ?) \r\n");
    PowerEvent down;
    down.setting = PowerEvent::Setting::PowerDownTimeout;
    down.powerDownTimeout = 300;
    EXPECT_EQ(DescribePowerBroadcast(down), "WM_POWERBROADCAST(display power down time-out=300 sec)\r\n");
    EXPECT_EQ(DescribePowerBroadcast(PowerEvent {}), "WM_POWERBROADCAST\r\n");
}

// A fake screen saver on its own connection emits ActiveChanged; the listener's record gives
// the text. Needs a session bus: without one the test runs itself under dbus-run-session.
TEST(ScreenSaverListener, ActiveChangedGivesMonitorOff)
{
    TestApp();
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        if (QStandardPaths::findExecutable("dbus-run-session").isEmpty())
            GTEST_SKIP() << "no session bus and no dbus-run-session";
        QProcess p;
        // dbus-run-session sets the bus address for its child, so the child takes the other branch
        // and does not start itself again. The filter limits it to this test, and its exit code is
        // the result here.
        p.start("dbus-run-session",
            {"--", QCoreApplication::applicationFilePath(),
                "--gtest_filter=ScreenSaverListener.ActiveChangedGivesMonitorOff"});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        return;
    }
    // A named connection of its own makes the fake a separate client, so the signal really travels
    // over the bus to the listener.
    QDBusConnection fake = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fakeScreenSaver");
    ASSERT_TRUE(fake.isConnected());
    // This fails if another client on the bus already owns the name.
    ASSERT_TRUE(fake.registerService(CScreenSaverListener::kService));
    CScreenSaverListener listener;
    ASSERT_TRUE(listener.IsListening());
    // The spy must be in place before the signal is sent, as it records only what is emitted after
    // it was made.
    QSignalSpy spy(&listener, &CScreenSaverListener::PowerChanged);
    QDBusMessage sig
        = QDBusMessage::createSignal(CScreenSaverListener::kPath, CScreenSaverListener::kInterface, "ActiveChanged");
    sig << true;
    ASSERT_TRUE(fake.send(sig));
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(DescribePowerBroadcast(listener.LastEvent()),
        "WM_POWERBROADCAST(the monitor is off) (screensaver enable=1, time-out=-1 sec)\r\n");
    QDBusConnection::disconnectFromBus("fakeScreenSaver");
}

} // namespace
