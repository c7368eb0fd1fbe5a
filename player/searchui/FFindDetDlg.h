// Everything known about one search result as rows of a name and a value, opened beside the
// result list's row it belongs to: a docket result's fields, the columns of the list's row,
// the file name and folder. Copy (or Ctrl+C) puts all rows on the clipboard, or only the
// value of the selected row. The width the user gave it is kept for the next one.
#pragma once
#include "FFindRes.h"

#include <QDialog>
#include <string>

class CListCtrlExt;
class CMainOpt;
class QAbstractItemView;
class QPushButton;

class CFFindDetDlg : public QDialog {
    Q_OBJECT
public:
    // list: the result list the dialog is opened from (may be null); result: the result shown
    // (may be null: the column rows only).
    CFFindDetDlg(QWidget* parent, QAbstractItemView* list, const CFFindRes* result, CMainOpt& opts);

    // The text Copy puts on the clipboard.
    std::string ClipboardText() const;
    void CopyToClipboard();

    CListCtrlExt* List() const { return m_list; }
    int MinWidth() const { return m_minWidth; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void AddRow(const std::string& name, const std::string& value);
    void FillRows(const CFFindRes* result);
    void SizeColumns();
    void PlaceAtRow();

    CMainOpt& m_opts;
    QAbstractItemView* m_caller;
    int m_selRow = -1;
    CListCtrlExt* m_list = nullptr;
    QPushButton* m_copy = nullptr;
    int m_widestName = 0;
    int m_minWidth = 0;
};
