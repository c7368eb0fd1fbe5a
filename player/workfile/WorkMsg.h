// The work file's window messages as posted Qt events carrying (message, wParam, lParam).
// Worker threads only post; nothing waits for the user-interface thread.
#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <cstdint>

constexpr uint32_t WMUSER_CadStart = 1034;
constexpr uint32_t WMUSER_CadEnd = 1035;
constexpr uint32_t WMUSER_PlayStop = 1049;
constexpr uint32_t WMUSER_PlayPause = 1050;
constexpr uint32_t WMUSER_BookScroll = 1051;
constexpr uint32_t WMUSER_LongOpEnd = 1052;
constexpr uint32_t WMUSER_Progress = 1064;
constexpr uint32_t WMUSER_SkipArea = 1072;
constexpr uint32_t WMUSER_OnlineWait = 1075;
constexpr uint32_t WMUSER_SpeechOpt = 1080;
constexpr uint32_t WMUSER_BookItemAttach = 1087;
constexpr uint32_t WMUSER_PlayedPos = 1088;
constexpr uint32_t WMUSER_FNoteUpdate = 1089;
constexpr uint32_t WMUSER_BookUpdate = 1090;
constexpr uint32_t WMUSER_UpdateStatus = 1095;
constexpr uint32_t WMUSER_UpdateView = 1096;
constexpr uint32_t WMUSER_VideoStream = 1098;

class WorkMsgEvent : public QEvent {
public:
    static QEvent::Type EventType()
    {
        static const int t = QEvent::registerEventType();
        return QEvent::Type(t);
    }
    WorkMsgEvent(uint32_t msg, intptr_t w, intptr_t l, uint32_t playNo = 0)
        : QEvent(EventType()), nMsg(msg), wParam(w), lParam(l), nPlayNo(playNo)
    { }
    uint32_t nMsg;
    intptr_t wParam;
    intptr_t lParam;
    // The play that posted it (playback's messages); 0 for the others.
    uint32_t nPlayNo;
};

// Qt hands a posted event to the receiving thread under its own queue lock, which the thread
// sanitizer cannot see in the distribution's uninstrumented Qt. Events built in one thread and
// handled in another are posted through PostCrossThread, and each receiver of them calls
// AcceptCrossThread before it looks at an event: the hand-over is then also a release and
// acquire on one counter, which the sanitizer does see.
inline std::atomic<uint64_t> g_crossThreadPosts {0};

inline void PostCrossThread(QObject* target, QEvent* e)
{
    g_crossThreadPosts.fetch_add(1, std::memory_order_acq_rel);
    QCoreApplication::postEvent(target, e);
}

inline void AcceptCrossThread()
{
    (void)g_crossThreadPosts.load(std::memory_order_acquire);
}

// Posts to the target's thread; a null target drops the message.
inline void PostWorkMsg(QObject* target, uint32_t msg, intptr_t w = 0, intptr_t l = 0, uint32_t playNo = 0)
{
    if (target)
        PostCrossThread(target, new WorkMsgEvent(msg, w, l, playNo));
}
