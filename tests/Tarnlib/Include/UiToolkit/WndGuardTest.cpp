/*
 * Checks that an exception thrown in a dialog's event handler is caught by the window guard,
 * marked with a catch point and reported later through the event queue. ThrowingDlg throws on one
 * event and forwards another, which nests one guard in a second. The fixture installs a handler
 * that collects the reports; the last test removes it to reach the default handler, which records
 * the error and shows a box.
 */
#include "DlgExt.h"
#include "FileException.h"
#include "MessErrBox.h"
#include "MessError.h"
#include "UiTestApp.h"
#include "WndGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Qt passes event types from QEvent::User upwards to customEvent, where the dialog waits for these
// two.
constexpr QEvent::Type kThrowEvent = static_cast<QEvent::Type>(QEvent::User + 7);
constexpr QEvent::Type kForwardEvent = static_cast<QEvent::Type>(QEvent::User + 8);

// A dialog whose handler throws what it is told, or passes the event on to an inner dialog.
class ThrowingDlg : public CDlgExt {
public:
    std::function<void()> thrower;
    QObject* forwardTo = nullptr;

protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() == kForwardEvent && forwardTo) {
            QEvent inner(kThrowEvent);
            // sendEvent runs the inner handler at once, so its throw happens while the outer
            // handler is still on the stack.
            QCoreApplication::sendEvent(forwardTo, &inner);
        } else if (e->type() == kThrowEvent && thrower) {
            thrower();
        }
    }
};

class WndGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        SetWndProcExceptionHandler([this](C_Exception* e, uint32_t msg) {
            // The handler becomes the owner of the exception, which is released through its own
            // Delete() and not by a plain delete.
            caught.emplace_back(e, [](C_Exception* p) { p->Delete(); });
            msgs.push_back(msg);
        });
    }
    // The handler captures this fixture and must not stay installed after it is gone.
    void TearDown() override { SetWndProcExceptionHandler(nullptr); }

    // Sends the event and lets the queued report arrive.
    void Send(QObject* to, QEvent::Type type)
    {
        QEvent e(type);
        QCoreApplication::sendEvent(to, &e);
        QCoreApplication::processEvents();
    }

    std::vector<std::unique_ptr<C_Exception, void (*)(C_Exception*)>> caught;
    std::vector<uint32_t> msgs;
};

} // namespace

TEST_F(WndGuardTest, CatchPointTextUsesLow32Bits)
{
    // Of 0x1234567890 only 0x34567890 is left; smaller values are printed without leading zeros.
    EXPECT_EQ(FormatCatchPoint("SJB9CW9MNBPZ768", 0x111, 0x1234567890ull, 0xFFFFFFFFABCDull),
        "SJB9CW9MNBPZ768 m=0x111, wp=0x34567890, lp=0xFFFFABCD");
    EXPECT_EQ(FormatCatchPoint("X", 0, 0, 0), "X m=0x0, wp=0x0, lp=0x0");
}

TEST_F(WndGuardTest, TwoGuardsDeepGiveOneReportInnermostFirst)
{
    ThrowingDlg outer, inner;
    inner.thrower = [] { throw new C_Exception(7, "inner failed", nullptr); };
    outer.forwardTo = &inner;
    Send(&outer, kForwardEvent);
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0]->GetCode(), 7);
    EXPECT_EQ(caught[0]->GetText(), "inner failed");
    const std::string innerPoint = FormatCatchPoint(CDlgExt::kGuardSite, kThrowEvent, 0, 0);
    const std::string outerPoint = FormatCatchPoint(CDlgExt::kGuardSite, kForwardEvent, 0, 0);
    EXPECT_EQ(caught[0]->GetTrace(), "catch point: " + innerPoint + "\r\ncatch point: " + outerPoint + "\r\n");
    // The message reported is the one being handled where the throw happened, not the forwarding
    // one.
    EXPECT_EQ(msgs[0], static_cast<uint32_t>(kThrowEvent));
    EXPECT_EQ(CWndGuard::Depth(), 0);
}

TEST_F(WndGuardTest, LibraryAndOtherExceptionsAreConverted)
{
    ThrowingDlg dlg;
    dlg.thrower = [] { throw new CFileException(CFileException::fileNotFound, 2, "/x/missing"); };
    Send(&dlg, kThrowEvent);
    // Not a library exception at all: it gets a general text, but its catch point is still
    // recorded.
    dlg.thrower = [] { throw 42; };
    Send(&dlg, kThrowEvent);
    ASSERT_EQ(caught.size(), 2u);
    // The file error arrives with code 0; its system error number is found only in the text.
    EXPECT_EQ(caught[0]->GetCode(), 0);
    EXPECT_NE(caught[0]->GetText().find("OS error 2"), std::string::npos) << caught[0]->GetText();
    EXPECT_EQ(caught[1]->GetText(), "Unspecified error.");
    EXPECT_EQ(
        caught[1]->GetTrace(), "catch point: " + FormatCatchPoint(CDlgExt::kGuardSite, kThrowEvent, 0, 0) + "\r\n");
}

TEST_F(WndGuardTest, DefaultHandlerRecordsAndShowsTheBoxOnce)
{
    // A null handler brings back the default one.
    SetWndProcExceptionHandler(nullptr);
    // The record is global, so it is cleared before and after for the sake of other tests.
    g_MessErr.Clear();
    ThrowingDlg dlg;
    dlg.thrower = [] { throw new C_Exception(5, "broken", "catch point: deeper\r\n"); };
    int boxes = 0;
    // The box waits for a user, so a timer looks every 10 ms for an active error box and closes
    // it. Each closing is counted, which would reveal a second box.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<CMessErrBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->reject();
        }
    });
    closer.start(10);
    QEvent e(kThrowEvent);
    QCoreApplication::sendEvent(&dlg, &e);
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes == 1 && !IsMessErrBoxShown(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(g_MessErr.GetText(), "broken");
    EXPECT_EQ(g_MessErr.GetCode(), 5u);
    EXPECT_NE(g_MessErr.GetPoint().find("TXTWYGA9PTCPDMH"), std::string::npos);
    // The trace the exception was created with is kept in the extended text.
    EXPECT_NE(g_MessErr.GetTextExt().find("catch point: deeper"), std::string::npos);
    g_MessErr.Clear();
}
