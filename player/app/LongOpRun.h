// One long operation (an export, signing, verifying) on a worker thread: the work runs there,
// its end comes back on the owner's thread as a call of done with the result. Stopping, or
// destroying the runner, asks the work to end (the long operation's cancel flag) and waits
// for it; done is not called then.
#pragma once
#include "WorkFile.h"

#include <QObject>

#include <functional>
#include <thread>

class CLongOpRun : public QObject {
    Q_OBJECT
public:
    explicit CLongOpRun(CWorkFile::LongOp& longOp) : m_longOp(longOp) { }
    ~CLongOpRun() override;

    // False while an operation runs. A work that throws ends with -1 and the site code in the
    // application's error object.
    bool Start(const char* site, std::function<int()> work, std::function<void(int result)> done);
    // Cancels a running work and waits for it.
    void Stop();
    bool IsBusy() const { return m_worker.joinable(); }

protected:
    bool event(QEvent* e) override;

private:
    CWorkFile::LongOp& m_longOp;
    std::jthread m_worker;
    std::function<void(int)> m_done;
    intptr_t m_run = 0; // numbers the starts: a stopped run's late end is told apart
};
