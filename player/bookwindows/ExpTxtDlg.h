// "Export bookmarks": the program's Save dialog with the text choice below its own rows (the
// same as the copy's). A name is taken as a ".txt" file; a read-only file is refused and an
// existing one replaced only when the user says so. OK keeps the choice and the folder.
#pragma once
#include "CopyTxtBase.h"
#include "FileDlgExt.h"

class CExpTxtDlg : public CFileDlgExt, public CCopyTxtBase {
    Q_OBJECT
public:
    CExpTxtDlg(IBookWndHost& host, CopyTxtSource source, const std::string& recordingName, QWidget* parent = nullptr);

    // The file to write, after OK.
    const std::string& Path() const { return m_path; }
    void accept() override;

private:
    std::string m_path;
};
