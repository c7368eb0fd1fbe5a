// What the search worker tells the find window, as a posted event: the message number (the
// end, the folder under way, a new file or docket result, the worker's exit) and its one
// parameter. Events keep the order in which the worker posted them.
#pragma once
#include <QEvent>
#include <cstdint>

class CFFindEvent : public QEvent {
public:
    enum Message : int {
        kWorkerExit = 0, // the worker has ended (also after a stop)
        kStop = 1066,    // wParam 0: the search ran to its end, 1: it failed
        kFolder = 1067,
        kFileRes = 1076, // wParam: index in the file results
        kDockRes = 1077, // wParam: index in the docket results
    };

    CFFindEvent(int message, uintptr_t wParam) : QEvent(EventType()), m_msg(message), m_wParam(wParam) { }
    static QEvent::Type EventType()
    {
        static const int t = QEvent::registerEventType();
        return QEvent::Type(t);
    }
    int Msg() const { return m_msg; }
    uintptr_t WParam() const { return m_wParam; }

private:
    int m_msg;
    uintptr_t m_wParam;
};
