// The event loop of tests that follow a recording in progress: the application object the work
// file posts to, waiting for a condition while posted events run, and a view that counts what
// the work file tells it.
#pragma once
#include "WorkMsg.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace hvktest {

inline void App()
{
    static int argc = 1;
    static char name[] = "WorkfileTests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

class CountingView : public QObject {
public:
    std::atomic<int> notes {0}, books {0}, videos {0};
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        const auto* m = static_cast<WorkMsgEvent*>(e);
        if (m->nMsg == WMUSER_FNoteUpdate)
            ++notes;
        if (m->nMsg == WMUSER_BookUpdate)
            ++books;
        if (m->nMsg == WMUSER_VideoStream)
            ++videos;
        return true;
    }
};

// Runs the event loop until the condition holds (at most the given time).
inline bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds most = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + most;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

} // namespace hvktest
