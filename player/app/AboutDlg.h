// The "About" box: the version, the installation kind, date and folder in a read-only text,
// a link to the maker's web site and a copy of the text to the clipboard. A green band behind
// the program icon darkens towards the foot of the text.
#pragma once
#include "AppInfo.h"
#include "DlgExt.h"

#include <string>

class CEditLink;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CAboutDlg : public CDlgExt {
    Q_OBJECT
public:
    // The installation information of start-up: kind, options scope and access.
    struct Install {
        int kind = 0;
        int scope = 0;
        int access = -1;
    };
    static constexpr int kLinkMsg = 1031;

    CAboutDlg(const CAppInfo& app, Install install, QWidget* parent = nullptr);

    // The information text, one line per fact; date and folder from the machine-wide store.
    static std::string BuildInfoText(const CAppInfo& app, Install install);
    // The green of row i of the band: full down to row d, then darker to the foot of n rows.
    static int BandGreen(int i, int n, int d);
    // The maker's web address (a build setting); the only address the link opens.
    static QString MakerAddress();

    void CopyToClipboard();
    QString InfoText() const;

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent* e) override;

private:
    void OpenMakerSite();

    const CAppInfo m_app; // a copy: callers may hand in a temporary
    Install m_install;
    QLabel* m_icon = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_visit = nullptr;
    QLineEdit* m_linkPlace = nullptr;
    QLineEdit* m_unused = nullptr;
    CEditLink* m_link = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
};
