// The program's Open and Save dialog: Qt's own (not the desktop's) file dialog, which
// remembers per user and per dialog kind how it was left: list or details view, the sort
// column and direction, its size and the details columns. Every instance keeps its own state,
// so nested dialogs stay apart; only the root path is shared.
#pragma once
#include "FileDlgState.h"

#include <QFileDialog>
#include <string>

class QLineEdit;
class QTreeView;

class CFileDlgExt : public QFileDialog {
    Q_OBJECT
public:
    CFileDlgExt(bool open, const QString& defaultExt, const QString& fileName, const QString& filter,
        QWidget* parent = nullptr);
    ~CFileDlgExt() override;

    // A string-table filter ("text|pattern|text|pattern|") as the dialog's type list; "*.*"
    // becomes "*", every file.
    static QString FilterOf(const std::string& table);

    // The product key path followed by "\FileDlg", set once at start-up.
    static void SetRootRegPath(const std::string& path);
    static std::string GetRootRegPath();
    void SetPrivRegPath(const std::string& path);
    std::string GetFilePath() const;
    // The path the OK button stands for: what the name box says, in the shown folder (the file
    // list's selection can lag behind what was typed).
    std::string GetTypedPath() const;
    // OK of an Open dialog: the typed path, when it names a file, is chosen and ends in done;
    // otherwise (a folder, no such file) the dialog answers as it always does.
    void AcceptTypedFile();
    // The dialog's name box (Qt's own); null when its layout has none.
    QLineEdit* NameBox() const;
    // Child controls of a dialog's own, in a row below the dialog's own rows: the label in the
    // label column, the field under the name box.
    void AddRow(QWidget* label, QWidget* field);

    bool Uses() const { return m_use; }
    const FileDlgState& State() const { return m_state; }
    QTreeView* DetailsView() const;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void OnInitDialog();
    // The labels, buttons and tool tips in the program's language.
    void SetOwnTexts(bool open);
    void ResizeOnShow();
    void SetState();
    void SetColumns();
    void GetDlgState();
    void GetViewState();
    void GetColumns();
    std::string KeyPath() const;

    FileDlgState m_state;
    int m_initHeight = 0, m_initWidth = 0;
    bool m_use = false;
    bool m_inited = false;
    bool m_applied = false;
    bool m_captured = false;
    std::string m_privPath;
};
