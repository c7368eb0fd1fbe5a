/*
 * Shows a search log and hands it out by clipboard or file, both times as the text CopyText puts
 * together. SaveToFile only asks for a path; SaveToPath does the writing and can be called without
 * the file dialog. A failed save is first recorded in the error object and then shown through the
 * host's error box, if there is one. The log is copied when the dialog is made, but the host is
 * held by reference and has to outlive the dialog.
 */
#include "FFindTraceDlg.h"

#include "ClipText.h"
#include "FFindHost.h"
#include "File64.h"
#include "FileDlgExt.h"
#include "FileException.h"
#include "MessError.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CFFindTraceDlg::CFFindTraceDlg(CMessError* err, const std::string& trace, const FFindHost& host, QWidget* parent)
    : CDlgExt(parent), m_pErr(err ? err : &g_MessErr), m_trace(trace), m_host(host)
{
    setWindowTitle("Details");
    setObjectName("dlg920");
    placementSection = "ListWnd\\FFindTrace";
    restorePos = 1;
    resize(560, 380);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName("ctrl3225");
    m_edit->setReadOnly(true);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setPlainText(QString::fromStdString(m_trace));
    m_copy = new QPushButton("Copy to Clipboard", this);
    m_copy->setObjectName("ctrl3227");
    m_save = new QPushButton("Save to File...", this);
    m_save->setObjectName("ctrl3226");
    auto* close = new QPushButton("Close", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_copy);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_edit, 1);
    lay->addLayout(buttons);
    connect(m_copy, &QPushButton::clicked, this, &CFFindTraceDlg::CopyToClipboard);
    connect(m_save, &QPushButton::clicked, this, &CFFindTraceDlg::SaveToFile);
    connect(close, &QPushButton::clicked, this, &CFFindTraceDlg::reject);
    m_copy->setEnabled(!m_trace.empty());
    m_save->setEnabled(!m_trace.empty());
}

std::string CFFindTraceDlg::CopyText() const
{
    // The installation information is asked for on each call; without that callback the text is
    // the log alone.
    return (m_host.installInfo ? m_host.installInfo() : std::string()) + m_trace;
}

void CFFindTraceDlg::CopyToClipboard()
{
    CopyFramed(QString::fromStdString(CopyText()));
}

void CFFindTraceDlg::SaveToFile()
{
    CFileDlgExt dlg(false, "txt", QString(), "Text file (*.txt)", this);
    // Keeps Qt's overwrite question on, because SaveToPath opens an existing file with modeCreate.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const std::string path = dlg.GetFilePath();
    if (!path.empty())
        SaveToPath(path);
}

bool CFFindTraceDlg::SaveToPath(const std::string& path)
{
    CFile64 file;
    CFileException fe;
    const std::string where = "[" + path + "]\r\n";
    if (!file.Open(
            path, CFile64::modeCreate | CFile64::modeWrite | CFile64::shareDenyWrite | CFile64::typeBinary, &fe)) {
        m_pErr->SetFileError("FT7QW2KD9HXM4RB", &fe, {}, where);
        if (m_host.errorBox)
            m_host.errorBox(m_pErr, this);
        return false;
    }
    try {
        const std::string text = CopyText();
        file.Write(text.data(), uint32_t(text.size()));
        // Closed inside the try, so that a CFileException from closing counts as a failed save
        // like one from writing.
        file.Close();
    } catch (CFileException* e) {
        m_pErr->SetFileError("FT8VZ3NP6LCJ2YE", e, {}, where);
        // The exception arrives as a pointer that this handler has to free, and only after the
        // error object has read it.
        delete e;
        file.Abort();
        if (m_host.errorBox)
            m_host.errorBox(m_pErr, this);
        return false;
    }
    return true;
}
