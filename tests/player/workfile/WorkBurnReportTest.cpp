// The open recording's side of a burn: the write's progress records become percentages for the
// view, the finish closes the way back, and the user's cancel answers false.
#include "WorkFile.h"
#include "WorkMsg.h"
#include "WorkTestLoop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

struct ProgressInbox : QObject {
    std::vector<intptr_t> percents;
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        const auto* m = static_cast<WorkMsgEvent*>(e);
        if (m->nMsg == WMUSER_Progress)
            percents.push_back(m->wParam);
        return true;
    }
};

BurnProgressInfo Record(int action, int start, int count, int written)
{
    BurnProgressInfo p;
    p.currentAction = action, p.startLba = start, p.sectorCount = count, p.lastWrittenLba = written;
    return p;
}

} // namespace

TEST(WorkBurnReportTest, ProgressFinishAndCancel)
{
    hvktest::App();
    ProgressInbox view;
    CWorkFile wf(&view);
    CWorkFile::LongOp op;
    op.bCancellable = true;
    wf.SetLongOp(&op);
    EXPECT_TRUE(wf.OnBurnProgress(Record(1, 0, 0, 0))) << "preparing";
    EXPECT_TRUE(wf.OnBurnProgress(Record(2, 150, 0, 150))) << "writing, no sectors known";
    EXPECT_TRUE(wf.OnBurnProgress(Record(2, 150, 400, 250)));
    EXPECT_TRUE(wf.OnBurnProgress(Record(2, 150, 400, 550)));
    EXPECT_TRUE(op.bCancellable.load());
    EXPECT_TRUE(wf.OnBurnProgress(Record(3, 0, 0, 0)));
    EXPECT_FALSE(op.bCancellable.load()) << "the disc is being closed";
    QCoreApplication::processEvents();
    EXPECT_EQ(view.percents, (std::vector<intptr_t> {25, 100}));

    op.bCancel = true;
    EXPECT_FALSE(wf.OnBurnProgress(Record(2, 150, 400, 300)));
    wf.SetLongOp(nullptr);
}
