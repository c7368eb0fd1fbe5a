// The password dialog of a protected recording: each OK checks the entered text against the
// recording; a wrong one keeps the dialog open, a right one closes it. The text entered is
// wiped from our copies as soon as it was checked.
#pragma once
#include "DlgExt.h"

#include <functional>
#include <string>

class CWorkFile;
class QLabel;
class QLineEdit;

class CEnterPassDlg : public CDlgExt {
    Q_OBJECT
public:
    // The box shown for a wrong password; the application's by default.
    using BoxFn = std::function<void(const std::string& text)>;
    CEnterPassDlg(CWorkFile& wf, const std::string& caption, QWidget* parent = nullptr, BoxFn box = {});

    // The last check made (0 when none).
    int GetResult() const { return m_nResult; }
    QLineEdit* Edit() const { return m_edit; }
    QLabel* Prompt() const { return m_label; }
    // OK: checks the entry.
    void accept() override;

private:
    CWorkFile& m_wf;
    BoxFn m_box;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    int m_nResult = 0;
};
