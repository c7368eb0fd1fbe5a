// The program's Open and Save dialog: Qt's own (not the desktop's) file dialog, which
// remembers per user and per dialog kind how it was left: list or details view, the sort
// column and direction, its size and the details columns. Every instance keeps its own state,
// so nested dialogs stay apart; only the root path is shared.
#pragma once
#include "FileDlgState.h"

#include <QFileDialog>
#include <string>

class QTreeView;

class CFileDlgExt : public QFileDialog {
    Q_OBJECT
public:
    CFileDlgExt(bool open, const QString& defaultExt, const QString& fileName, const QString& filter,
        QWidget* parent = nullptr);
    ~CFileDlgExt() override;

    // The product key path followed by "\FileDlg", set once at start-up.
    static void SetRootRegPath(const std::string& path);
    static std::string GetRootRegPath();
    void SetPrivRegPath(const std::string& path);
    std::string GetFilePath() const;

    bool Uses() const { return m_use; }
    const FileDlgState& State() const { return m_state; }
    QTreeView* DetailsView() const;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void OnInitDialog();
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
