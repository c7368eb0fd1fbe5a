/*
 * Shows an error text in a modal box with an expandable details pane, and lets the user copy the
 * report or mail it. ShowMessErrBox takes text and type from the CMessError and admits one box at
 * a time. The constructor cleans the texts, builds the controls, fits the size to the text and
 * finally sets the details state. Clipboard and mail both take their content from GetMailText.
 * Links go through a replaceable opener, which falls back to QDesktopServices.
 */
#include "MessErrBox.h"
#include "STLHelper.h"

#include "FileInfoText.h"
#include "MessError.h"
#include "SecretFilter.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <atomic>

namespace {

// True from the moment ShowMessErrBox admits a box until that box is destroyed.
std::atomic<bool> g_boxShown {false};
// A static inside the function is built on first use, so an opener can be set even while other
// static objects are still being initialised.
CMessErrBox::UrlOpener& Opener()
{
    static CMessErrBox::UrlOpener opener;
    return opener;
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

constexpr int kMaxHeight = 640;

} // namespace

int CMessErrBox::IconIdOfType(uint32_t msgType)
{
    // Only bits 4 to 7 choose the icon: 0x34 is masked to 0x30 and gives 999. Values without a
    // case of their own get 996, the critical icon.
    switch (msgType & 0xF0) {
    case 0x20: return 998;
    case 0x30: return 999;
    case 0x40: return 997;
    default: return 996;
    }
}

// Text and details pass SecretFilter before they are stored, and the edits, the clipboard and the
// mail all read the stored copies. Fill new outputs from m_text and m_details too, not from the
// parameters.
CMessErrBox::CMessErrBox(QWidget* owner, const std::string& caption, const std::string& text,
    const std::string& details, uint32_t msgType, const std::string& supportAddress)
    : QDialog(owner),
      m_caption(TrimSpace(caption)),
      m_text(SecretFilter::Scrubbed(TrimSpace(text))),
      m_details(SecretFilter::Scrubbed(TrimSpace(details))),
      m_support(TrimSpace(supportAddress)),
      m_msgType(msgType),
      m_iconId(IconIdOfType(msgType))
{
    setWindowTitle(Q(m_caption));
    setModal(true);

    m_icon = new QLabel(this);
    QStyle::StandardPixmap pix = QStyle::SP_MessageBoxCritical;
    if (m_iconId == 997)
        pix = QStyle::SP_MessageBoxInformation;
    else if (m_iconId == 998)
        pix = QStyle::SP_MessageBoxQuestion;
    else if (m_iconId == 999)
        pix = QStyle::SP_MessageBoxWarning;
    const qreal scale = devicePixelRatioF();
    // The limits are exclusive: a scale of 1.5 still gets 32 pixels and 1.2 gets 24.
    const int px = scale > 1.5 ? 48 : scale > 1.2 ? 32 : 24;
    m_icon->setPixmap(style()->standardIcon(pix).pixmap(px, px));
    m_icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    m_textEdit = new QPlainTextEdit(this);
    m_textEdit->setReadOnly(true);
    m_textEdit->setPlainText(Q(m_text));
    m_textEdit->setObjectName("text");

    m_detailsEdit = new QPlainTextEdit(this);
    m_detailsEdit->setReadOnly(true);
    m_detailsEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(9);
    m_detailsEdit->setFont(mono);
    m_detailsEdit->setPlainText(Q(m_details));
    m_detailsEdit->setObjectName("details");

    m_closeBtn = new QPushButton("&Close", this);
    m_closeBtn->setDefault(true);
    m_detailsBtn = new QPushButton("&Details >>", this);
    m_copyBtn = new QPushButton("Copy &to Clipboard", this);
    m_mailBtn = new QPushButton("&Send E-mail...", this);
    // Decided once, while the box is built; ShowDetails later changes only whether the button is
    // visible.
    m_mailBtn->setEnabled(!(msgType & MEB_NO_MAIL) && MailHandlerAvailable());

    connect(m_closeBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_detailsBtn, &QPushButton::clicked, this, &CMessErrBox::OnDetails);
    connect(m_copyBtn, &QPushButton::clicked, this, &CMessErrBox::OnCopy);
    connect(m_mailBtn, &QPushButton::clicked, this, &CMessErrBox::OnSendMail);

    // Icon and text on the left, Close and Details on the right; the details pane and its
    // two buttons below.
    auto* top = new QHBoxLayout;
    top->addWidget(m_icon, 0);
    top->addWidget(m_textEdit, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(m_closeBtn);
    side->addStretch(1);
    side->addWidget(m_detailsBtn);
    top->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_copyBtn);
    buttons->addWidget(m_mailBtn);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addWidget(m_detailsEdit, 1);
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetMinimumSize);

    // The order matters. GrowForText reckons from this first size, the enlargement applies only if
    // the text has not widened the box already, and ShowDetails comes last because it settles the
    // height for the open or closed pane.
    resize(510, 190);
    GrowForText();
    if ((msgType & MEB_ENLARGE) && !m_grewToFit)
        resize(width() * 11 / 10, height() * 11 / 10);
    ShowDetails((msgType & MEB_SHOW_DETAILS) != 0);
}

CMessErrBox::~CMessErrBox() = default;

void CMessErrBox::GrowForText()
{
    // The text control's width at the box's first size; the text needs its line count.
    const int textWidth = std::max(100, width() - 160);
    const QFontMetrics fm(m_textEdit->font());
    const QRect need = fm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, Q(m_text));
    const int have = 88; // the text control's height at the first size
    // The text control keeps the height its text needs: the box is laid out (and shrunk when
    // the details close) around it rather than scrolling a few lines.
    const int margins = 2 * (m_textEdit->frameWidth() + int(m_textEdit->document()->documentMargin()));
    m_textEdit->setMinimumHeight(std::min(kMaxHeight / 2, need.height() + fm.height() + margins));
    // One extra line is counted as reserve. A text 120 high with lines of 15 needs 135, which is
    // 47 more than 88, so the box grows from 190 to 237 and from 510 to 561 in width.
    if (need.height() + fm.height() > have) {
        const int missing = need.height() + fm.height() - have;
        const int h = std::min(kMaxHeight, height() + missing);
        resize(width() * 11 / 10, h);
        m_grewToFit = true;
    }
}

std::string CMessErrBox::GetMailText() const
{
    const std::string rule = "\r\n" + std::string(30, '-') + "\r\n";
    return rule + m_text + rule + m_details + rule + "\r\n";
}

// isHidden() reflects the explicit setVisible call, so the answer is right even before the box
// itself is on screen, when isVisible() would still be false.
bool CMessErrBox::DetailsShown() const
{
    return !m_detailsEdit->isHidden();
}

// Turns the arrows in the button's caption and shows or hides the pane with its two buttons.
// Closing shrinks the box to its minimum height. Opening adds 150 up to the limit of 640, but only
// below a height of 300, so a box that is already tall keeps its size.
void CMessErrBox::ShowDetails(bool show)
{
    QString t = m_detailsBtn->text();
    if (show) {
        const int i = t.indexOf(">>");
        if (i >= 0)
            t.replace(i, 2, "<<");
    } else {
        const int i = t.indexOf("<<");
        if (i >= 0)
            t.replace(i, 2, ">>");
    }
    m_detailsBtn->setText(t);
    m_detailsEdit->setVisible(show);
    m_copyBtn->setVisible(show);
    m_mailBtn->setVisible(show);
    if (!show)
        resize(width(), minimumSizeHint().height());
    else if (height() < 300)
        resize(width(), std::min(kMaxHeight, height() + 150));
}

void CMessErrBox::OnDetails()
{
    // The copy button is shown and hidden together with the pane, so its state tells which way to
    // toggle.
    ShowDetails(m_copyBtn->isHidden());
}

void CMessErrBox::OnCopy()
{
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(Q(GetMailText()));
}

QUrl CMessErrBox::MailUrl(const std::string& address, const std::string& body)
{
    QUrl url;
    url.setScheme("mailto");
    url.setPath(Q(address));
    // The body is percent-encoded first, so that an & or a line break in the report cannot end or
    // split the query. An empty body leaves out the subject as well.
    if (!body.empty())
        url.setQuery(
            "subject=Troubles&body=" + QString::fromLatin1(QUrl::toPercentEncoding(Q(body))), QUrl::StrictMode);
    return url;
}

void CMessErrBox::OnSendMail()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const UrlOpener& opener = Opener();
    auto open = [&](const QUrl& u) { return opener ? opener(u) : QDesktopServices::openUrl(u); };
    // The whole message goes to the mail handler; when it refuses, the address alone.
    if (!open(MailUrl(m_support, GetMailText())))
        open(MailUrl(m_support, std::string()));
    QApplication::restoreOverrideCursor();
    raise();
    activateWindow();
}

// Install an opener before a box is built, because the constructor asks MailHandlerAvailable only
// once. An empty function brings back QDesktopServices.
void CMessErrBox::SetUrlOpener(UrlOpener opener)
{
    Opener() = std::move(opener);
}

bool CMessErrBox::MailHandlerAvailable()
{
    // An installed opener counts as a mail handler, whatever the system has registered.
    if (Opener())
        return true;
    std::string name, file;
    GetAssocApp(nullptr, "x-scheme-handler/mailto", &name, &file);
    return !name.empty();
}

bool IsMessErrBoxShown()
{
    return g_boxShown;
}

void ShowMessErrBox(QWidget* owner, const std::string& caption, CMessError* err, const std::string& details,
    const std::string& supportAddress)
{
    // exchange tests and sets the flag in one step, so a call made while the box runs its own
    // event loop returns without a second box. The null test comes first and leaves the flag
    // alone.
    if (!err || g_boxShown.exchange(true))
        return;
    {
        // The inner scope destroys the box before the flag is cleared below.
        CMessErrBox box(owner, caption, err->GetText(), details, err->GetMsgType(), supportAddress);
        box.exec();
    }
    g_boxShown = false;
}
