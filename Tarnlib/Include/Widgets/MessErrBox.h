// The modal box in which the system shows an error: an icon, the error text and a details
// pane that can be opened, copied to the clipboard or mailed to the support address (subject
// "Troubles") through the desktop's mail handler. Texts pass the secret filter first, so no
// secret reaches the details, the clipboard or the mail.
#pragma once
#include <QDialog>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <string>

class CMessError;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Box type bits (with the icon bits 0xF0 of a message-box type).
constexpr uint32_t MEB_ENLARGE = 0x40000000;      // 10 % larger unless already grown to fit the text
constexpr uint32_t MEB_SHOW_DETAILS = 0x20000000; // open with the details shown
constexpr uint32_t MEB_NO_MAIL = 0x10000000;      // no e-mail button

class CMessErrBox : public QDialog {
    Q_OBJECT
public:
    // Icon resource numbers by type: 996 error (and default), 997 information, 998 question,
    // 999 warning.
    static int IconIdOfType(uint32_t msgType);

    CMessErrBox(QWidget* owner, const std::string& caption, const std::string& text, const std::string& details,
        uint32_t msgType, const std::string& supportAddress);
    ~CMessErrBox() override;

    // The rule, the error text, the rule, the details, the rule, and one more CR LF.
    std::string GetMailText() const;
    void ShowDetails(bool show);
    bool DetailsShown() const;
    int IconId() const { return m_iconId; }
    bool GrewToFitText() const { return m_grewToFit; }
    QPushButton* DetailsButton() const { return m_detailsBtn; }
    QPushButton* MailButton() const { return m_mailBtn; }

    void OnDetails();
    void OnCopy();
    void OnSendMail();

    // How mail and URLs leave the program; tests put a recorder in. Returns true when the
    // desktop took the URL.
    using UrlOpener = std::function<bool(const QUrl&)>;
    static void SetUrlOpener(UrlOpener opener);
    // True when the desktop names a handler for mailto: links (or an opener is set).
    static bool MailHandlerAvailable();
    static QUrl MailUrl(const std::string& address, const std::string& body);

private:
    void GrowForText();

    QLabel* m_icon = nullptr;
    QPlainTextEdit* m_textEdit = nullptr;
    QPlainTextEdit* m_detailsEdit = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QPushButton* m_detailsBtn = nullptr;
    QPushButton* m_copyBtn = nullptr;
    QPushButton* m_mailBtn = nullptr;
    std::string m_caption;
    std::string m_text;
    std::string m_details;
    std::string m_support;
    uint32_t m_msgType = 0;
    int m_iconId = 996;
    bool m_grewToFit = false;
};

// Shows the box modally for the error object's text and type; returns at once for a null
// object or while another box is being shown.
void ShowMessErrBox(QWidget* owner, const std::string& caption, CMessError* err, const std::string& details,
    const std::string& supportAddress);
bool IsMessErrBoxShown();
