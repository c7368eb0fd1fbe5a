// One export on a worker thread: the work runs there, the end comes back on the owner's
// thread as a call of done with the result. Destroying the runner asks the work to stop
// (the long operation's cancel flag) and waits for it.
#pragma once
#include "WorkFile.h"

#include <QObject>

#include <functional>
#include <thread>

class CExportRun : public QObject {
    Q_OBJECT
public:
    explicit CExportRun(CWorkFile::LongOp& longOp) : m_longOp(longOp) { }
    ~CExportRun() override;

    // False while an export runs.
    bool Start(std::function<int()> work, std::function<void(int result)> done);
    bool IsBusy() const { return m_worker.joinable(); }

protected:
    bool event(QEvent* e) override;

private:
    CWorkFile::LongOp& m_longOp;
    std::jthread m_worker;
    std::function<void(int)> m_done;
};
