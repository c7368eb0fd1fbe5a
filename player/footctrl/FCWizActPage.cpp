/*
 * Draws the event page and passes its input to the controller, which makes the decisions. Page
 * changes, the Start button and posted pedal events go to the controller; its answers come back
 * through the IFCWizView methods as prompt, label colours, button text and button flags. The page
 * is built before the sheet's controller exists, so the constructor must not call Controller().
 */
#include "FCWizActPage.h"

#include "FCWizSheet.h"
#include "FCtrlMsgEvent.h"
#include "STLHelper.h"
#include "TitleStatic.h"
#include "WndGuard.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kPedalMsg = 1038;
// In label order 0 left, 1 middle, 2 right, the order CFCWizController::PedalLabel counts in.
constexpr unsigned kLabelNames[3] = {60291, 60292, 60293};

QColor ColorOf(uint32_t rgb)
{
    // Red sits in the high byte: kDarkRed, 0x800000, becomes QColor(128, 0, 0).
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}
} // namespace

CFCWizActPage::CFCWizActPage(CFCWizSheet& sheet) : QWizardPage(&sheet), m_sheet(sheet)
{
    setTitle(QString::fromStdString(LoadStr(58660)));
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel("This wizard ensures your foot control is working.\nClick Start, then press and release "
                              "your pedals, one by one.",
        this));
    auto* row = new QHBoxLayout;
    m_start = new QPushButton(QString::fromStdString(LoadStr(60272)), this);
    row->addWidget(m_start);
    m_prompt = new CTitleStatic(this);
    const CTitleStatic::Colours promptColours {
        QColor(192, 0, 0), QColor(192, 192, 192), palette().color(QPalette::Button), palette().color(QPalette::Button)};
    m_prompt->CreateTitle(QRect(0, 0, 240, 24), this, CTitleStatic::kCentred, QString(), &promptColours);
    m_prompt->setMinimumHeight(24);
    row->addWidget(m_prompt, 1);
    box->addLayout(row);
    auto* group = new QGroupBox("Capturing events: ", this);
    auto* pedals = new QHBoxLayout(group);
    for (size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i] = new CTitleStatic(group);
        const QString text = QString::fromStdString(LoadStr(kLabelNames[i]) + "\r\n" + LoadStr(58688));
        m_labels[i]->CreateTitle(QRect(0, 0, 90, 48), group, CTitleStatic::kCentred, text, nullptr);
        m_labels[i]->SetTitleText(text);
        m_labels[i]->setMinimumSize(90, 48);
        pedals->addWidget(m_labels[i]);
    }
    box->addWidget(group);
    box->addStretch(1);
    connect(m_start, &QPushButton::clicked, this, [this] { m_sheet.Controller().StartStop(); });
    // In virtual mode pedal messages reach the page through this forwarding, since the controller
    // attaches no listener then.
    if (m_sheet.Context().virtualFC && m_sheet.Context().setPedalForward)
        m_sheet.Context().setPedalForward(this);
}

CFCWizActPage::~CFCWizActPage()
{
    if (m_sheet.Context().virtualFC && m_sheet.Context().setPedalForward)
        m_sheet.Context().setPedalForward(nullptr);
}

void CFCWizActPage::initializePage()
{
    // Must come before PlaceLabels: it sets the pedal count that Pedals() returns.
    m_sheet.Controller().ActActivate();
    PlaceLabels(m_sheet.Controller().Pedals());
}

void CFCWizActPage::PlaceLabels(int pedals)
{
    // With two pedals the second one uses label 2, so the middle label has nothing to show.
    m_labels[1]->setVisible(pedals > 2);
}

bool CFCWizActPage::IsLabelShown(int label) const
{
    // isHidden asks about the label itself; isVisible would also be false while the page is off
    // screen.
    return !m_labels[size_t(label)]->isHidden();
}

void CFCWizActPage::cleanupPage()
{
    m_sheet.Controller().ActLeave();
}

bool CFCWizActPage::validatePage()
{
    // Next during a capture ends it unchecked, so the last page shows the result of the last
    // checked run.
    m_sheet.Controller().ActLeave();
    return true;
}

bool CFCWizActPage::isComplete() const
{
    // kBack alone, 1, gives 1 & 2 = 0 and leaves Next disabled; kBack | kNext, 3, enables it.
    return (m_buttons & FCWizBtn::kNext) != 0;
}

void CFCWizActPage::SetPrompt(const std::string& text)
{
    m_prompt->SetTitleText(QString::fromStdString(text));
}

QString CFCWizActPage::PromptText() const
{
    return m_prompt->TitleText();
}

void CFCWizActPage::SetLabelColor(int label, uint32_t rgb)
{
    m_colors[size_t(label)] = rgb;
    m_labels[size_t(label)]->SetBkColor(ColorOf(rgb));
}

QString CFCWizActPage::LabelText(int label) const
{
    return m_labels[size_t(label)]->TitleText();
}

void CFCWizActPage::SetStartText(const std::string& text)
{
    m_start->setText(QString::fromStdString(text));
}

void CFCWizActPage::SetWizButtons(int flags)
{
    // Stored before the signal, because QWizard answers it by calling isComplete.
    m_buttons = flags;
    emit completeChanged();
}

void CFCWizActPage::ShowMessage(unsigned strId, bool error)
{
    if (m_sheet.Context().message) {
        m_sheet.Context().message(strId, error);
        return;
    }
    const QString caption = QString::fromStdString(LoadStr(58660));
    const QString text = QString::fromStdString(LoadStr(strId)).replace("\r\n", "\n");
    if (error)
        QMessageBox::critical(this, caption, text);
    else
        QMessageBox::information(this, caption, text);
}

void CFCWizActPage::ShowErrBox()
{
    if (m_sheet.Context().errBox)
        m_sheet.Context().errBox(this);
}

void CFCWizActPage::PostToSelf(int w, int l)
{
    PostFCtrlMsg(this, kPedalMsg, w, l);
}

bool CFCWizActPage::event(QEvent* e)
{
    if (e->type() != FCtrlMsgEvent::EventType())
        return QWizardPage::event(e);
    return CWndGuard::Run("FCWIZACTPAGE001", e, [this, e] {
        const auto* m = static_cast<const FCtrlMsgEvent*>(e);
        // An event of this type with another message number is dropped, yet counts as handled.
        if (m->Msg() == kPedalMsg)
            m_sheet.Controller().OnPedal(int(m->WParam()), int(m->LParam()));
        return true;
    });
}
