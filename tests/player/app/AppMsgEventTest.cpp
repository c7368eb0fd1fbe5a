/*
 * Checks that a message posted to a Qt object arrives with its number and payload, and that the
 * payload is destroyed on each way an event can end. Receiver unpacks what it is sent into plain
 * fields, while Tracked keeps a count of its living copies in an integer shared with the test.
 * Posted events wait in Qt's queue, so the tests deliver them with sendPostedEvents rather than
 * run an event loop.
 */
#include "AppMsgEvent.h"
#include "WorkMsg.h"
#include "AppTestApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {
// Counts its copies alive, so a test sees the payload freed.
struct Tracked {
    explicit Tracked(std::shared_ptr<int> n) : alive(std::move(n)) { ++*alive; }
    // Declaring the copy constructor suppresses the implicit move, so a move also lands here and
    // adds one, which keeps the count matched with the destructor.
    Tracked(const Tracked& o) : alive(o.alive) { ++*alive; }
    ~Tracked() { --*alive; }
    std::shared_ptr<int> alive;
};

class Receiver : public QObject {
public:
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        // The type is checked before the cast, because Qt sends a QObject other events too.
        if (e->type() != AppMsgEvent::EventType())
            return QObject::event(e);
        auto* m = static_cast<AppMsgEvent*>(e);
        msg = m->GetMsg();
        wp = m->WParam();
        if (auto* s = m->Payload<std::string>())
            text = *s;
        return true;
    }
    Msg msg {};
    intptr_t wp = 0;
    std::string text;
};
} // namespace

TEST(AppMsgEvent, CarriesNumbersAndPayloadToTheReceiver)
{
    AppTestApp();
    Receiver r;
    PostAppMsg(&r, Msg::OpenFile, 7, 0, std::string("/tmp/a.hvk"));
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(r.msg, Msg::OpenFile);
    EXPECT_EQ(r.wp, 7);
    EXPECT_EQ(r.text, "/tmp/a.hvk");
}

// The payload goes with the event: freed when the receiver is done, when the receiver is gone
// before delivery, and when there is no receiver at all.
TEST(AppMsgEvent, PayloadIsFreedWhateverHappensToTheEvent)
{
    AppTestApp();
    auto alive = std::make_shared<int>(0);
    {
        Receiver r;
        PostAppMsg(&r, Msg::OpenFileDo, 0, 0, Tracked(alive));
        // The temporary passed in has died by the end of the post statement, so the one left
        // belongs to the waiting event.
        EXPECT_EQ(*alive, 1);
        QCoreApplication::sendPostedEvents(&r);
        EXPECT_EQ(*alive, 0);
    }
    {
        auto r = std::make_unique<Receiver>();
        PostAppMsg(r.get(), Msg::OpenFileDo, 0, 0, Tracked(alive));
        // Destroying a QObject makes Qt drop and delete the events still queued for it.
        r.reset();
        EXPECT_EQ(*alive, 0);
    }
    PostAppMsg(nullptr, Msg::OpenFileDo, 0, 0, Tracked(alive));
    EXPECT_EQ(*alive, 0);
}

TEST(AppMsgEvent, NumbersLieInThePrivateRangeAndTheUnlistedOneIsThere)
{
    const Msg all[] = {Msg::ShowSpeaker, Msg::OpenFile, Msg::HotKeysReload, Msg::FootCtrlDev, Msg::PlayStop,
        Msg::OpenFileReq, Msg::WebEditChange, Msg::WebEditBookList, Msg::ReopenFile};
    std::set<int> seen;
    for (Msg m : all) {
        EXPECT_GE(int(m), kMsgFirst);
        EXPECT_LE(int(m), kMsgLast);
        // insert reports false for a value already in the set, so two messages sharing a number
        // fail here.
        EXPECT_TRUE(seen.insert(int(m)).second);
    }
    EXPECT_EQ(int(Msg::OpenFile), 1028);
    EXPECT_EQ(int(Msg::WebEditBookList), 1108);
}
