// The hidden window of a work file: lives on the user-interface thread, receives the posted
// messages of playback and runs its timers (1 automatic pause, 4 restart check).
#pragma once
#include "WorkMsg.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <mutex>

class CWorkFile;

class CWorkWnd : public QObject {
public:
    using Handler = std::function<void(uint32_t msg, intptr_t w, intptr_t l)>;
    // With the number of the play that posted the message (0 for timers).
    using PlayHandler = std::function<void(uint32_t msg, intptr_t w, intptr_t l, uint32_t playNo)>;
    explicit CWorkWnd(CWorkFile* owner);
    ~CWorkWnd() override;

    // Messages 1072 and 1088 and the timers (msg 0, timer id as wParam) go to the handler
    // that playback installs; none is installed until playback exists.
    void SetHandler(Handler h);
    void SetHandler(PlayHandler h);
    // Callable from any thread: the timer is started or stopped on the window's thread.
    void SetTimer(int id, int ms);
    void KillTimer(int id);
    bool IsTimerActive(int id) const;

    // The guard every message and timer of the work windows runs in (site code, message, its
    // parameters, the handling): the program installs its window-procedure guard, which
    // catches what escapes a handler; none runs the handler as it is.
    using Guard = std::function<void(
        const char* site, uint32_t msg, intptr_t w, intptr_t l, const std::function<void()>& handle)>;
    static void SetGuard(Guard guard);

    CWorkFile* GetOwner() const { return m_pOwner; }
    std::recursive_mutex cs;

protected:
    bool event(QEvent* e) override;

private:
    void Dispatch(uint32_t msg, intptr_t w, intptr_t l, uint32_t playNo = 0);

    CWorkFile* m_pOwner;
    PlayHandler m_handler;
    std::map<int, QTimer*> m_timers;
};
