// "Bookmark History": the saved states of the open recording's bookmarks and notes, newest
// first by date, time and user; choosing one shows, read-only, the notes and the text of all
// bookmarks as they were then.
#pragma once
#include "DlgExt.h"

#include <functional>
#include <string>
#include <vector>

class CWorkFile;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

class CBHistDlg : public CDlgExt {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 200, kMinHeight = 150;

    // showError: the application's error box for the error of a site code (the details are in
    // the application's error object).
    CBHistDlg(CWorkFile& wf, std::function<void(const char* site)> showError, QWidget* parent = nullptr);

    QComboBox* States() const { return m_states; }
    QPlainTextEdit* Text() const { return m_text; }
    // The text of the state at the history entry, as the dialog shows it; false when the
    // history cannot rebuild it.
    bool StateText(uint32_t entry, std::string* out);

protected:
    void OnInitDialog() override;

private:
    void FillStates();
    void OnStateChosen(int index);

    CWorkFile& m_wf;
    std::function<void(const char*)> m_showError;
    QComboBox* m_states;
    QPlainTextEdit* m_text;
    QPushButton* m_close;
};
