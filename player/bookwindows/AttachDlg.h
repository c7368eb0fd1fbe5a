// "Attach File": the program's Open dialog with a notes box for the attachment's note and a
// "Seal attachment" box below its own rows. Recordings, programs and installer packages are
// refused (opening an attachment decides about anything else that runs).
#pragma once
#include "FileDlgExt.h"

class IBookWndHost;
class QCheckBox;
class QPlainTextEdit;

class CAttachDlg : public CFileDlgExt {
    Q_OBJECT
public:
    // sealAllowed enables the box; seal is its first state.
    CAttachDlg(IBookWndHost& host, bool sealAllowed, bool seal, QWidget* parent = nullptr);

    std::string GetNotes() const { return m_notes; }
    bool Seal() const { return m_seal; }
    QPlainTextEdit* NotesBox() const { return m_notesBox; }
    QCheckBox* SealBox() const { return m_sealBox; }
    void accept() override { AcceptTypedFile(); }
    // Every way to OK passes the refusals here.
    void done(int result) override;

private:
    IBookWndHost& m_host;
    QPlainTextEdit* m_notesBox = nullptr;
    QCheckBox* m_sealBox = nullptr;
    std::string m_notes;
    bool m_seal = false;
};
