// The search log of the find window's last search, read-only, with the program's installation
// information: copied to the clipboard between two rules of dashes, or saved to a text file,
// so that it can be sent to support. Both are off while the log is empty.
#pragma once
#include "DlgExt.h"

#include <string>

struct FFindHost;
class CMessError;
class QPlainTextEdit;
class QPushButton;

class CFFindTraceDlg : public CDlgExt {
    Q_OBJECT
public:
    // err: where a failed save is recorded (null: the program's own error object).
    CFFindTraceDlg(CMessError* err, const std::string& trace, const FFindHost& host, QWidget* parent = nullptr);

    // The installation information and the log, as copied and saved.
    std::string CopyText() const;
    void CopyToClipboard();
    // Asks for the file, then saves.
    void SaveToFile();
    // Writes the installation information and the log; a failure shows the error box and the
    // dialog stays. Returns whether the file was written.
    bool SaveToPath(const std::string& path);

    QPushButton* CopyButton() const { return m_copy; }
    QPushButton* SaveButton() const { return m_save; }
    QPlainTextEdit* Edit() const { return m_edit; }

private:
    CMessError* m_pErr;
    std::string m_trace;
    const FFindHost& m_host;
    QPlainTextEdit* m_edit = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_save = nullptr;
};
