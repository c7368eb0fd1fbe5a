/*
 * Runs a job on a worker thread behind a modal window. Run starts the thread and enters exec; a
 * timer calls Poll every 50 ms, which joins the finished thread and closes the window.
 */
#include "DebugSysDlg.h"
#include "DiagUiStrings.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

CDebugSysDlg::CDebugSysDlg(QWidget* parent, const QString& caption, std::function<bool()> job)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_job(std::move(job)),
      m_poll(new QTimer(this))
{
    setWindowTitle(caption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(DiagUiText(DiagUiStr::kCreatingSysFile), this));
    m_poll->setInterval(50);
    connect(m_poll, &QTimer::timeout, this, &CDebugSysDlg::Poll);
}

CDebugSysDlg::~CDebugSysDlg()
{
    if (m_worker.joinable())
        m_worker.join();
}

bool CDebugSysDlg::Run()
{
    m_done = false;
    m_worker = std::thread([this] {
        m_result = m_job ? m_job() : false;
        // Set after m_result, so once Poll sees m_done the result is already stored.
        m_done = true;
    });
    m_poll->start();
    exec();
    return m_result;
}

void CDebugSysDlg::Poll()
{
    if (!m_done)
        return;
    m_poll->stop();
    m_worker.join();
    accept();
}
