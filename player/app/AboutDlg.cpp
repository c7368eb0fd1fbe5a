/*
 * Shows the program's version and installation facts, with a button to copy them and a link to the
 * maker's site. The constructor only creates and places the widgets; OnInitDialog fills in the
 * texts, creates the link and settles where icon and text stand. paintEvent derives the green band
 * from those final positions, so the band follows a change of layout. The text and the band's
 * shades come from static functions that need no dialog.
 */
#include "AboutDlg.h"

#include "AppInfo.h"
#include "ClipText.h"
#include "DpiInfo.h"
#include "EditLink.h"
#include "InstallInfo.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TimeText.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#ifndef HVK_MAKER_URL
// Applies only when the build defines no address of its own.
#define HVK_MAKER_URL "https://www.varnel.example/"
#endif

namespace {

// Each row holds a string number, the English and the French text. A translation of 60253 must
// keep its %s, which OnInitDialog fills with the company name.
const StrTableEntry kAboutStrings[] = {
    {60253, "To get other great products from %s, visit", "Pour découvrir d'autres produits de %s, visitez"},
    {60480, "(full access)", "(accès complet)"},
    {60481, "(read-only access)", "(accès en lecture seule)"},
    {60482, "One set of Options for all users", "Un jeu d'options pour tous les utilisateurs"},
    {60483, "One set of Options for each user", "Un jeu d'options par utilisateur"},
    {60484, "One set of Options for one user", "Un jeu d'options pour un utilisateur"},
    {60485, "Common Application", "Application commune"},
    {60486, "Single User Application", "Application mono-utilisateur"},
    {60561, "Install date:", "Date d'installation :"},
    {60562, "Install path:", "Chemin d'installation :"},
};
// The flag exists to run the registration during static initialisation; BuildInfoText mentions it
// so that it counts as used.
const bool kAboutRegistered = RegisterStringTable(kAboutStrings, sizeof kAboutStrings / sizeof kAboutStrings[0]);

constexpr int kIconEdge = 48;
constexpr int kBandGreen = 192;

// Kind 1, scope 1 and access 1 give "Common Application", then "One set of Options for all users
// (full access)". An access of -1 means unknown and adds no suffix; a kind other than 1 ignores
// scope and access.
std::string InstallKindLines(const CAppInfo& app, CAboutDlg::Install in)
{
    if (!app.ShowsInstallKind())
        return {};
    if (in.kind != 1)
        return LoadStr(60486) + "\n" + LoadStr(60484) + "\n";
    std::string text = LoadStr(60485) + "\n";
    if (in.scope == 1) {
        text += LoadStr(60482);
        if (in.access != -1)
            text += " " + LoadStr(in.access == 1 ? 60480 : 60481);
    } else {
        text += LoadStr(60483);
    }
    return text + "\n";
}

} // namespace

std::string CAboutDlg::BuildInfoText(const CAppInfo& app, Install install)
{
    (void)kAboutRegistered;
    std::string text = app.GetVersionText() + "\n" + InstallKindLines(app, install);
    uint64_t date = 0;
    const std::string root = app.GetRegistryRoot();
    // Without a date the label still gets its line, with nothing after it.
    text += LoadStr(60561) + " " + (GetInstallDate(root, &date) ? FileTimeToText(date, 0) : std::string()) + "\n";
    std::string path;
    // The lookup gets an error object of its own, set to ignore, since a missing path is no error
    // here: the line just stays blank.
    CMessError quiet(1);
    quiet.SetIgnore(1);
    if (GetInstallPath(root, &path, &quiet) != 1)
        path.clear();
    return text + LoadStr(60562) + " " + path + "\n";
}

// Past row d the green falls by 96/n per row, rounded towards full green. With n = 120 and d = 68,
// row 70 gives 192 - 1 = 191 and the last row, 119, gives 192 - 40 = 152. The test of n also keeps
// the division from a zero.
int CAboutDlg::BandGreen(int i, int n, int d)
{
    if (i <= d || n <= 0)
        return kBandGreen;
    return kBandGreen + (96 * (d - i)) / n;
}

QString CAboutDlg::MakerAddress()
{
    return QStringLiteral(HVK_MAKER_URL);
}

// The widgets are children of the dialog, so Qt deletes them with it.
CAboutDlg::CAboutDlg(const CAppInfo& app, Install install, QWidget* parent)
    : CDlgExt(parent), m_app(app), m_install(install)
{
    setWindowTitle("About " + QString::fromStdString(app.GetProductName()));
    setFixedSize(420, 230);
    m_icon = new QLabel(this);
    m_icon->setGeometry(10, 10, kIconEdge, kIconEdge);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setGeometry(70, 10, 340, 120);
    m_unused = new QLineEdit(this);
    m_visit = new QLabel(this);
    m_visit->setAlignment(Qt::AlignCenter);
    m_visit->setGeometry(10, 140, 400, 20);
    m_linkPlace = new QLineEdit(this);
    m_linkPlace->setGeometry(110, 162, 200, 20);
    m_copy = new QPushButton("Copy to Clipboard", this);
    m_copy->setGeometry(10, 195, 170, 26);
    m_close = new QPushButton("Close", this);
    m_close->setGeometry(330, 195, 80, 26);
    m_close->setDefault(true);
    connect(m_copy, &QPushButton::clicked, this, &CAboutDlg::CopyToClipboard);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void CAboutDlg::OnInitDialog()
{
    m_text->setPlainText(QString::fromStdString(BuildInfoText(m_app, m_install)));
    m_visit->setText(QString::fromStdString(LoadStr(60253, m_app.GetCompanyName().c_str())));
    m_link = CEditLink::CreateLink(this, m_linkPlace, {}, MakerAddress(), kLinkMsg);
    m_link->setReadOnly(true);
    m_link->setAlignment(Qt::AlignCenter);
    // The link reports its message number; only the one given to CreateLink opens the site.
    connect(m_link, &CEditLink::linkClicked, this, [this](int msg) {
        if (msg == kLinkMsg)
            OpenMakerSite();
    });
    m_unused->hide();
    m_icon->setPixmap(FindIconResource(330).pixmap(kIconEdge, kIconEdge));
    // The icon sits on the band left of the text, a little below its top.
    const QRect e = m_text->geometry();
    // With the constructor's layout the icon moves to x = 13, y = 20 and ends at x = 60, so the
    // text starts at 64.
    m_icon->move(m_copy->geometry().left() + 3, e.top() + 10);
    const int left = m_icon->geometry().right() + 1 + 3;
    // QRect::right() is the last column inside, hence the + 1. The text's right edge stays where
    // it was: 409 + 1 - 64 = 346 wide.
    m_text->setGeometry(left, e.top(), e.right() + 1 - left, e.height());
    CDlgExt::OnInitDialog();
}

QString CAboutDlg::InfoText() const
{
    return m_text->toPlainText();
}

// Takes the text from the widget, so the copy matches what is shown.
void CAboutDlg::CopyToClipboard()
{
    CopyFramed(InfoText());
}

void CAboutDlg::OpenMakerSite()
{
    // Only the built-in address: the link's text is never taken as a command.
    const QUrl url(MakerAddress().trimmed());
    // The address is a build setting, so other schemes such as "file" are refused here. QUrl
    // lowercases the scheme, so "HTTPS" passes too.
    if (url.isValid() && (url.scheme() == "https" || url.scheme() == "http"))
        QDesktopServices::openUrl(url);
}

void CAboutDlg::paintEvent(QPaintEvent* e)
{
    CDlgExt::paintEvent(e);
    const QRect text = m_text->geometry();
    const QRect icon = m_icon->geometry();
    const int left = m_copy->geometry().left();
    // The band is as high as the text. Its full green reaches as far below the icon as the icon
    // lies below the text's top: icon rows 10 to 58 give d = 10 + 58 = 68.
    const int n = text.height();
    // Exclusive bottoms, as the band's rule counts rows.
    const int d = icon.top() + (icon.bottom() + 1) - 2 * text.top();
    QPainter p(this);
    // One strip per row, from the copy button's left edge to the text's left edge.
    for (int i = 0; i < n; ++i)
        p.fillRect(QRect(left, text.top() + i, text.left() - left, 1), QColor(0, BandGreen(i, n, d), 0));
}
