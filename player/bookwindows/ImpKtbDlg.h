// "Import Bookmarks": the program's Open dialog for an auto-bookmark side file (.ktb) with the
// merge choices below its own rows: the file notes appended or overwritten, the bookmarks
// inserted or overwritten, and their text copied into the notes or the private notes. The
// choices are kept ("ImpKtb...") as soon as a name is accepted, before the import runs.
#pragma once
#include "FileDlgExt.h"

class IBookWndHost;
class QRadioButton;

class CImpKtbDlg : public CFileDlgExt {
    Q_OBJECT
public:
    explicit CImpKtbDlg(IBookWndHost& host, QWidget* parent = nullptr);

    bool OverwriteNotes() const { return m_overwriteNotes; }
    bool OverwriteBooks() const { return m_overwriteBooks; }
    bool CopyToPrivate() const { return m_copyToPrivate; }

    QRadioButton* AppendNotes() const { return m_appendNotes; }
    QRadioButton* ReplaceNotes() const { return m_replaceNotes; }
    QRadioButton* InsertBooks() const { return m_insertBooks; }
    QRadioButton* ReplaceBooks() const { return m_replaceBooks; }
    QRadioButton* IntoNotes() const { return m_intoNotes; }
    QRadioButton* IntoPrivate() const { return m_intoPrivate; }
    void accept() override { AcceptTypedFile(); }
    // Every way to OK keeps the choices here.
    void done(int result) override;

private:
    void AddChoices();

    IBookWndHost& m_host;
    bool m_overwriteNotes = false;
    bool m_overwriteBooks = false;
    bool m_copyToPrivate = true;
    QRadioButton* m_appendNotes = nullptr;
    QRadioButton* m_replaceNotes = nullptr;
    QRadioButton* m_insertBooks = nullptr;
    QRadioButton* m_replaceBooks = nullptr;
    QRadioButton* m_intoNotes = nullptr;
    QRadioButton* m_intoPrivate = nullptr;
};
