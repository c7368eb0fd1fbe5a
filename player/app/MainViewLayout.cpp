// The player view's form: its panels' controls, the geometry applied to them, the optional
// panels, the status area's resting state and the tool tips of every control.
#include "MainView.h"

#include "UiStrings.h"

#include "AccelTable.h"
#include "HotKeys.h"
#include "MainOpt.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TimeText.h"
#include "TipStrings.h"
#include "ViewFormLayout.h"
#include "DebugProtText.h"
#include "FileInfoText.h"
#include "WndFunctions.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolTip>

#include <set>

using namespace ViewForm;

namespace {

// Used twice: as the key of the form's own entry in the table below, and by NameControls, which
// reads that entry back as the accessible name of the whole form.
constexpr unsigned kFormName = 62935;
// Each entry holds an id, the English text and the French one. The length format takes two
// strings, the time and then the size, so a translation has to keep both %s in that order.
const StrTableEntry kViewFormStrings[] = {
    {60970, "Clock:", "Horloge :"},
    {60971, "Level:", "Niveau :"},
    {60972, "Volume:", "Volume :"},
    {kFormName, "Player controls", "Commandes du lecteur"},
    {kActionText, "Action:", "Action :"},
    {kAllText, "All", "Tous"},
    {kMixText, "Mix", "Mixte"},
    {kResetText, "Reset", "Rétablir"},
    {kNotAvailableText, "not available", "non disponible"},
    {kLengthFormat, "%s sec. (%s)", "%s s (%s)"},
    {kMixedOffTip, "Click to Disable Mixed Mode", "Cliquer pour désactiver le mode mixte"},
};
// Registration is a side effect of initialising this constant. BuildPanels mentions it so that it
// does not count as unused, and loads the captions from the table afterwards.
const bool kViewLayoutRegistered = RegisterStringTable(kViewFormStrings, std::size(kViewFormStrings));

// A clock time late in a year, on a day and hour of two digits: the widest the clock shows.
constexpr uint64_t kWideFileTime = 135061343380000000ull;

// The object name is what ties a widget to its id: 1015 becomes "ctrl1015". FormCtrl searches by
// this name and CtrlIdOf parses it back, so the prefix has to be the same in both.
QString CtrlName(int id)
{
    return QString("ctrl%1").arg(id);
}

// The id of a form control from its name ("ctrl%d"), 0 for another widget.
int CtrlIdOf(const QWidget* w)
{
    const QString name = w->objectName();
    if (!name.startsWith("ctrl"))
        return 0;
    bool ok = false;
    // For "ctrl1015" the part after the prefix gives 1015. A name such as "ctrlBar" fails the
    // conversion and counts as no form control, the same as a name without the prefix.
    const int id = name.mid(4).toInt(&ok);
    return ok ? id : 0;
}

// The panels' controls: the ones whose visibility the form's geometry decides.
const std::set<int>& PanelCtrlIds()
{
    // Built once, on the first call. Being a set, it keeps an id that occurs in several of the
    // lists just once.
    static const std::set<int> ids = [] {
        std::set<int> s;
        for (const auto& list :
            {CViewLayout::PlayChIds(), CViewLayout::RecLv1Ids(), CViewLayout::RecLv2Ids(), CViewLayout::SelectIds()})
            s.insert(list.begin(), list.end());
        return s;
    }();
    return ids;
}

bool IsStaticWithTip(int id)
{
    switch (id) {
    case 1015:
    case kSelBgnText:
    case kSelSizeText:
    case kSelEndText:
    case kRecLv1Bmp:
    case kRecLv2Bmp1:
    case kRecLv2Bmp2: return true;
    // The label ids are tested as one block from the first label of panel one to the last of panel
    // two. Another control given a number inside that block would be treated as a static here.
    default: return id >= kRecLv1Label && id <= kRecLv2Label2 + 7;
    }
}

} // namespace

// ---- building

void CMainView::BuildPanels()
{
    // The groups are frames without titles: the form leaves no room above their members.
    for (int id : {kStatusGroup, kSelGroup, kPlayChGroup, kRecLv1Group, kRecLv2Group})
        (new QGroupBox(this))->setObjectName(CtrlName(id));
    // The view is the parent, so it owns the label and FormCtrl can find it by name among its
    // direct children.
    auto makeLabel = [this](int id, const QString& text, bool framed) {
        auto* l = new QLabel(text, this);
        l->setObjectName(CtrlName(id));
        if (framed)
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return l;
    };
    makeLabel(kActionLabel, UiText(kActionText), false);
    (void)kViewLayoutRegistered;
    for (const auto& [id, text] : {std::pair {kClockCaption, 60970}, {kLevelCaption, 60971}, {kVolCaption, 60972}})
        makeLabel(id, QString::fromUtf8(LoadStr(text)), false)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int id : {kRecLv1Bmp, kRecLv2Bmp1, kRecLv2Bmp2, kSelBgnText, kSelSizeText, kSelEndText})
        makeLabel(id, {}, true);
    makeLabel(kSelPlace, "Small panel for toolbar", false)->hide();
    // The numbers 1 to 16 are starting texts. FitLevelLabels later measures the channel names for
    // these rows, not the numbers.
    for (int i = 0; i < 16; ++i) {
        makeLabel(kRecLv1Label + i, QString::number(i + 1), false);
        auto* line = new QFrame(this);
        line->setObjectName(CtrlName(kChLevLine + i));
        line->setFrameShape(QFrame::HLine);
    }
    // The second level panel shows the same sixteen rows in two columns, 1 to 8 on the left and 9
    // to 16 on the right.
    for (int i = 0; i < 8; ++i) {
        makeLabel(kRecLv2Label1 + i, QString::number(i + 1), false);
        makeLabel(kRecLv2Label2 + i, QString::number(i + 9), false);
    }
    if (m_bAssistive) {
        // The assistive form tells each row's level as a number, too.
        for (int i = 0; i < 16; ++i)
            makeLabel(kRecLv1Value + i, {}, false)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (int i = 0; i < 8; ++i)
            for (int first : {kRecLv2Value1, kRecLv2Value2})
                makeLabel(first + i, {}, false)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (const auto& spinBound : {std::pair<int, int> {kSelBgnSpin, 1}, {kSelEndSpin, 2}}) {
        const int id = spinBound.first, bound = spinBound.second;
        // An up-down control: each step is a delta of one, the box itself stays at 0.
        auto* spin = new QSpinBox(this);
        spin->setObjectName(CtrlName(id));
        spin->setProperty("ctrlId", id);
        // Zero is the rest position with one step to either side, so a click or key press yields
        // exactly -1 or 1.
        spin->setRange(-1, 1);
        spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        connect(spin, &QSpinBox::valueChanged, this, [this, spin, bound](int v) {
            if (v == 0)
                return;
            // Going back to 0 makes the next step in the same direction possible; left at 1, the
            // box would be at its limit and report nothing. The signals are blocked meanwhile so
            // that the reset does not enter this handler again.
            const QSignalBlocker block(spin);
            spin->setValue(0);
            OnSelDeltaPos(bound, v);
        });
        // Listed here so that NameControls gives the spin boxes an accessible name, too.
        m_ctrls.push_back(spin);
    }
    // Has to be set before BuildFormLayout, which walks the controls of this layout and looks up a
    // widget for each.
    m_layout = CViewLayout::Form(m_bAssistive);
    m_TipMap.Init(CMainTipMap::kTipBegin, CMainTipMap::kTipEnd, nullptr, nullptr);
}

QWidget* CMainView::FormCtrl(int id) const
{
    // Null when no direct child bears the id; widgets nested deeper are not searched. AfterPlace
    // and PlaceStatusText use the action label, the status group and the level bar without a test,
    // so these must exist before the first placement.
    return findChild<QWidget*>(CtrlName(id), Qt::FindDirectChildrenOnly);
}

void CMainView::BuildFormLayout()
{
    m_formLayout = new CViewFormLayout(this, m_layout);
    // An id of the form for which no widget was built is passed over, as with the number labels
    // that BuildPanels makes in the assistive form alone.
    for (const auto& [id, c] : m_layout.Ctrls())
        if (QWidget* w = FormCtrl(id))
            m_formLayout->AddCtrl(w, id);
    m_formLayout->AddCtrl(m_stName, kNameText);
    m_formLayout->AddCtrl(m_stChnls, kChnlsText);
    m_formLayout->AddCtrl(m_OpProgress, kOpProgress);
    // The texts read whole at the narrowest width, each with the widest it is given.
    const std::string pos = SecToTimeText(35999.999, 1, 8);
    // 35999 seconds are 9:59:59, the last second before ten hours. The remaining time is the same
    // text with a minus sign in front, so its sample is one character longer than that of the
    // position.
    const std::pair<int, std::string> samples[]
        = {{kLengthText, LoadStr(kLengthFormat, SecToTimeText(35999, 0, 4).c_str(), GetSizeText(999999999).c_str())},
            {kClockText, FileTimeToText(kWideFileTime, FTT_DATE | FTT_TIME | FTT_NOLOCAL)}, {kPosText, pos + " "},
            {kRemainText, "-" + pos + " "}, {kPlayLevelText, "100 %"}};
    for (const auto& [id, text] : samples)
        m_formLayout->SetWholeText(FormCtrl(id), QString::fromStdString(text));
    for (int id : {kClockCaption, kLevelCaption, kVolCaption, kActionLabel, kAllChnls, ViewForm::kJoined, kResetLevel})
        m_formLayout->SetWholeText(FormCtrl(id));
    // The placement knows the form's rectangles but not the texts in them; AfterPlace then does
    // what depends on the texts and on the final sizes.
    m_formLayout->SetAfterPlace([this] { AfterPlace(); });
}

void CMainView::ApplyLayout()
{
    const std::set<int>& panelIds = PanelCtrlIds();
    // Visibility is set for the panels' controls alone. The status icons, the progress bar and
    // other controls outside the panels are shown and hidden by their own code, and a blanket
    // setVisible would undo that.
    for (const auto& [id, c] : m_layout.Ctrls())
        if (QWidget* w = FormCtrl(id); w && panelIds.count(id))
            w->setVisible(c.visible);
    m_formLayout->PlaceAll();
    // The minimum size may have changed with the panels, so anything the layout has cached about
    // it must be dropped before the parent asks again.
    m_formLayout->invalidate();
    // A view no layout of its parent sizes holds its form itself (it shrinks with its frame).
    if (SizesItself())
        resize(std::max(width(), m_formLayout->MinimumWidth()), std::max(height(), m_layout.ScrollHeight()));
    // After the frame's own sizing of this turn (its first show among them).
    QTimer::singleShot(0, this, &CMainView::ResizeParentToFit);
}

bool CMainView::SizesItself() const
{
    // True for a top-level view and for one whose parent has no layout. ApplyLayout and
    // ResizeParentToFit then resize the view themselves; otherwise the parent's layout decides its
    // size.
    return !parentWidget() || !parentWidget()->layout();
}

void CMainView::AfterPlace()
{
    // The icons follow the action word in the status group.
    const QRect action = FormCtrl(kActionLabel)->geometry();
    // QRect::right() is the last pixel inside, so adding 2 leaves one pixel free. With a word
    // ending at 99 the icons start at 101, 119 and 137; an icon that does not exist still keeps
    // its slot.
    int x = action.right() + 2;
    for (QLabel* l : {m_stIconPlay, m_stIconVideo, m_stIconPause}) {
        if (l)
            l->setGeometry(x, action.top(), 16, 16);
        x += 18;
    }
    // isVisibleTo also holds while the view itself is not yet on screen, so the text is in place
    // at the first show.
    if (m_stStatusText && m_stStatusText->isVisibleTo(this))
        PlaceStatusText();
    // The bar is created anew only when its size differs from the last one, so a placement that
    // leaves it alone costs nothing here.
    if (const QSize bar = FormCtrl(kPlayLevel)->size(); bar != m_playLevelSize) {
        m_playLevelSize = bar;
        m_PlayLevelBar.Create(bar, false, CLevelBar::kOutputLevel, 3);
    }
    // Comes after the placement because the fitted widths of buttons and labels differ from the
    // form's rectangles and have to be laid over them.
    FitChnlTexts();
    UpdateChnlBtnTexts();
    // The meters and the names cut to their rows follow the new width at a refresh, soon.
    QTimer::singleShot(0, this, [this] {
        // The comparison is made when the timer fires, not when it is set, so it sees the width
        // the view has ended up with.
        if (width() != m_refreshedWidth)
            UpdateView();
    });
}

void CMainView::FitChnlTexts()
{
    // The play buttons are fitted whether or not their panel is shown, the level labels just for a
    // visible panel.
    FitChnlButtons();
    const ViewPanels p = Panels();
    const int rows2 = m_layout.RecLv2Rows();
    if (p.recLv1)
        FitLevelLabels(kRecLv1Label, kRecLv1Bmp, m_nRecLvFirst, m_layout.RecLvRows());
    // The right column continues where the left one stops: with eight rows and a first channel of
    // 0, the left has channels 0 to 7 and the right 8 to 15, counted from zero.
    if (p.recLv2) {
        FitLevelLabels(kRecLv2Label1, kRecLv2Bmp1, m_nRecLvFirst, rows2);
        FitLevelLabels(kRecLv2Label2, kRecLv2Bmp2, m_nRecLvFirst + rows2, rows2);
    }
}

void CMainView::FitChnlButtons()
{
    // The buttons share the row the form gives the eight, each as wide as its channel's name
    // wants where the row has room.
    const QRect first = m_formLayout->Place(m_layout.Rect(kChnlBtn));
    const QRect last = m_formLayout->Place(m_layout.Rect(kChnlBtn + 7));
    // The gap is read off the form, between the first two buttons. If the first ends at pixel 49
    // and the second starts at 53, it is 53 - 49 - 1 = 3; overlapping rectangles give 0.
    const int gap = std::max(0, m_formLayout->Place(m_layout.Rect(kChnlBtn + 1)).left() - first.right() - 1);
    std::vector<int> wanted;
    for (int i = 0; i < 8; ++i) {
        const QAbstractButton* b = m_btnPlayCh[size_t(i)];
        const QString name = QString::fromStdString(GetChnlName(m_nPlayChFirst + i).first);
        // The style's margin counts on both sides of the name, with two pixels to spare.
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        wanted.push_back(b->fontMetrics().horizontalAdvance(name) + 2 * margin + 2);
    }
    // What the eight buttons may share is the row less its seven gaps. A row from 10 to 350 with
    // gaps of 3 leaves 351 - 10 - 21 = 320 pixels.
    const std::vector<int> widths = CViewLayout::FitWidths(wanted, last.right() + 1 - first.left() - 7 * gap);
    // x has to advance before i does: it moves by the width of the button just placed. In the
    // other order it would take the next button's width and read past the end after the eighth.
    for (int i = 0, x = first.left(); i < 8; x += widths[size_t(i)] + gap, ++i)
        m_btnPlayCh[size_t(i)]->setGeometry(x, first.top(), widths[size_t(i)], first.height());
}

void CMainView::FitLevelLabels(int firstLabel, int bmpId, int firstChnl, int rows)
{
    // The name column of a level panel widens to its longest name, up to half of the panel;
    // the meters give up that room.
    QWidget* bmp = FormCtrl(bmpId);
    if (!bmp)
        return;
    const QRect label = m_formLayout->Place(m_layout.Rect(firstLabel));
    const QRect meters = m_formLayout->Place(m_layout.Rect(bmpId));
    const int gap = std::max(0, meters.left() - label.right() - 1);
    // Starting from the form's width means that short names never make the column narrower than
    // designed.
    int width = label.width();
    for (int r = 0; r < rows; ++r) {
        const auto* l = qobject_cast<QLabel*>(FormCtrl(firstLabel + r));
        // The last page may have more rows than there are channels left; such rows have no name to
        // measure.
        if (!l || firstChnl + r >= CChnlLevMeter::kChannels)
            continue;
        const QString name = QString::fromStdString(GetChnlName(firstChnl + r).first);
        // The difference between the label's width and its contents is what frame and margins
        // take, so the name itself still fits inside.
        width = std::max(width, l->fontMetrics().horizontalAdvance(name) + l->width() - l->contentsRect().width() + 1);
    }
    // With labels from 10, meters ending at 209 and a name wanting 140, the limit is (210 - 10) /
    // 2 = 100. The form's own width wins if it is larger than that half.
    width = std::min(width, std::max(label.width(), (meters.right() + 1 - label.left()) / 2));
    for (int r = 0; r < rows; ++r)
        if (QWidget* l = FormCtrl(firstLabel + r)) {
            // Taken from the form and not from the label's present geometry, so repeated calls do
            // not add up. Rows without a channel are widened as well, to keep the column even.
            const QRect at = m_formLayout->Place(m_layout.Rect(firstLabel + r));
            l->setGeometry(at.left(), at.top(), width, at.height());
        }
    // Continuing the example with a gap of 4, the meters start at 10 + 100 + 4 = 114 and are 96
    // wide; their right edge stays where it was.
    const int left = label.left() + width + gap;
    bmp->setGeometry(left, meters.top(), meters.right() + 1 - left, meters.height());
}

void CMainView::ResizeParentToFit()
{
    // The frame keeps a fixed height: the one that holds the whole form below its bars.
    QWidget* top = window();
    // The bars above the form, and what lies below it.
    const int above = top == this ? 0 : mapTo(top, QPoint(0, 0)).y();
    // Measured before the view is resized, while its height still matches that of the frame. A
    // frame smaller than its contents would give a negative rest, which counts as 0.
    const int below = top == this ? 0 : std::max(0, top->height() - above - this->height());
    if (SizesItself())
        resize(width(), m_layout.ScrollHeight());
    // Equal minimum and maximum mark a frame of fixed height. A view that is its own window, or a
    // frame the user can size freely, is left as it is.
    if (top == this || top->minimumHeight() != top->maximumHeight())
        return;
    const int height = above + m_layout.ScrollHeight() + below;
    // Nothing to do when the frame already has the height, which spares a new layout for further
    // calls queued in the same turn.
    if (height == top->height() && top->minimumHeight() == height)
        return;
    // The width's lower bound stays the one the frame's layouts give.
    top->setMinimumSize(0, height);
    // Minimum and maximum are equal again afterwards, which is the mark the test above looks for
    // at the next call.
    top->setMaximumHeight(height);
    // The frame's layout is worked out anew before the resize, so that the new height is shared
    // out by current sizes.
    if (QLayout* l = top->layout()) {
        l->invalidate();
        l->activate();
    }
    top->resize(top->width(), height);
}

ViewPanels CMainView::Panels() const
{
    // These are the wishes stored in the options, read at each call. What the form shows at the
    // moment is told by m_layout.IsVisible, and ShowPanelOfOpt brings the two together.
    ViewPanels p;
    p.playCh = m_opts.GetOptBool("ViewShowPlayCh");
    p.recLv1 = m_opts.GetOptBool("ViewShowRecLv1");
    p.recLv2 = m_opts.GetOptBool("ViewShowRecLv2");
    p.select = m_opts.GetOptBool("ViewShowSelect");
    return p;
}

// ---- layout

void CMainView::InitLayout()
{
    CreateSelToolBar();
    const ViewPanels p = Panels();
    // The panels are set in m_layout directly and not through the view's own Show methods, which
    // would place and refresh the form four times. LayoutChnlCtrls does that once at the end.
    m_layout.ShowPlayChPanel(p.playCh, true, p);
    m_layout.ShowRecLv1Panel(p.recLv1, true, p);
    m_layout.ShowRecLv2Panel(p.recLv2, true, p);
    m_layout.ShowSelectPanel(p.select, true, p);
    LayoutChnlCtrls(true);
}

void CMainView::LayoutChnlCtrls(bool force)
{
    // False means that the geometry stays as it is, so the widgets need no placing and just the
    // texts are fitted again.
    if (!m_layout.LayoutChnlCtrls(
            GetMaxChnlIndex(), force, Panels(), CViewLayout::kLevRowHeight, CViewLayout::kLevRowHeight)) {
        // Another recording's channels have other names.
        FitChnlTexts();
        UpdateChnlBtnTexts();
        return;
    }
    ApplyLayout();
    UpdateView();
}

void CMainView::ShowPlayChPanel(bool show, bool initial)
{
    // The order matters: m_layout first decides rectangles and visibility, ApplyLayout carries
    // them over to the widgets, and UpdateView then fills what is shown. The other three panels
    // work the same way.
    m_layout.ShowPlayChPanel(show, initial, Panels());
    ApplyLayout();
    UpdateView();
}

void CMainView::ShowRecLv1Panel(bool show, bool initial)
{
    m_layout.ShowRecLv1Panel(show, initial, Panels());
    ApplyLayout();
    UpdateView();
}

void CMainView::ShowRecLv2Panel(bool show, bool initial)
{
    m_layout.ShowRecLv2Panel(show, initial, Panels());
    ApplyLayout();
    UpdateView();
}

void CMainView::ShowSelectPanel(bool show, bool initial)
{
    m_layout.ShowSelectPanel(show, initial, Panels());
    ApplyLayout();
    UpdateView();
}

void CMainView::ShowPanelOfOpt(const std::string& name, bool on)
{
    const struct {
        const char* option;
        int group;
        void (CMainView::*show)(bool, bool);
    } panels[] = {{"ViewShowPlayCh", kPlayChGroup, &CMainView::ShowPlayChPanel},
        {"ViewShowRecLv1", kRecLv1Group, &CMainView::ShowRecLv1Panel},
        {"ViewShowRecLv2", kRecLv2Group, &CMainView::ShowRecLv2Panel},
        {"ViewShowSelect", kSelGroup, &CMainView::ShowSelectPanel}};
    // A name that matches none of the four has no effect, so the method can be called for options
    // that concern no panel.
    for (const auto& p : panels) {
        if (name != p.option || m_layout.IsVisible(p.group) == on)
            continue;
        // The two level panels share one place.
        if (on && p.group == kRecLv1Group && m_layout.IsVisible(kRecLv2Group))
            ShowRecLv2Panel(false, false);
        // Turning on the second level panel while the first is visible thus hides the first, then
        // shows the second.
        if (on && p.group == kRecLv2Group && m_layout.IsVisible(kRecLv1Group))
            ShowRecLv1Panel(false, false);
        (this->*p.show)(on, false);
    }
}

// ---- the status area

void CMainView::HideStatusInfo(bool withText)
{
    m_tmStatus.stop();
    for (QWidget* w : std::initializer_list<QWidget*> {
             m_stIconPlay, m_stIconVideo, m_stIconPause, m_stStatusText, m_OpProgress, m_btnCancel})
        w->hide();
    QWidget* label = FormCtrl(kActionLabel);
    label->show();
    // Set before PlaceStatusText, which reads the mode: left at blinking, the text would go below
    // the action word and not beside it.
    m_nStatusMode = kStatusWord;
    if (!withText)
        return;
    m_stStatusText->setText(QString::fromUtf8(LoadStr(58691)));
    PlaceStatusText();
    m_stStatusText->show();
    UpdateStatusInfo();
}

void CMainView::PlaceStatusText()
{
    // Right of the action word at rest, below it while playing; inset from the status group
    // as the word is.
    const QRect group = FormCtrl(kStatusGroup)->geometry(), l = FormCtrl(kActionLabel)->geometry();
    // With a group from 10 to 209 and a word from 16 to 55 the margin is 6. At rest the text
    // starts at 62 and is 210 - 6 - 62 = 142 wide, so it ends the same 6 pixels before the group
    // does.
    const int margin = std::max(0, l.left() - group.left());
    const bool below = m_nStatusMode == kStatusBlink;
    const int left = below ? l.left() : l.right() + 1 + margin;
    const int top = below ? l.bottom() + 3 : l.top();
    m_stStatusText->setGeometry(left, top, group.right() + 1 - margin - left, l.height());
}

// ---- tool tips

bool CMainView::OnToolTipEvent(QHelpEvent* e)
{
    QRect rect;
    std::string text;
    const int id = OnToolHitTest(e->pos(), &rect, &text);
    // The hit test fills in the text for statics alone; for other controls it is looked up here.
    if (id != 0 && text.empty())
        text = OnToolTipText(id);
    // The option is tested again because the text of a static comes straight from the hit test and
    // has not passed through OnToolTipText.
    if (id == 0 || text.empty() || !m_opts.GetOptBool("ViewShowTips")) {
        QToolTip::hideText();
        // Returning true keeps the event from QWidget::event, while ignoring it lets a parent
        // widget answer in its turn.
        e->ignore();
        return true;
    }
    QToolTip::showText(e->globalPos(), QString::fromStdString(text), this, rect);
    return true;
}

int CMainView::OnToolHitTest(const QPoint& pos, QRect* rect, std::string* staticText) const
{
    QWidget* w = childAt(pos);
    // childAt gives the deepest widget, for instance the edit field inside a spin box, but the ids
    // belong to the direct children. On bare form the loop ends with null.
    while (w && w->parentWidget() != this)
        w = w->parentWidget();
    const int id = w ? CtrlIdOf(w) : 0;
    if (id == 0 || w->isHidden())
        return 0;
    if (IsStaticWithTip(id)) {
        // A static without a text of its own has no tool.
        const std::string text = StaticTip(id);
        if (text.empty())
            return 0;
        if (staticText)
            *staticText = text;
    }
    // The geometry is relative to the view, as showText expects; the tip goes away when the mouse
    // leaves this rectangle.
    if (rect)
        *rect = w->geometry();
    return id;
}

std::string CMainView::StaticTip(int id) const
{
    switch (id) {
    case 1015: return LoadStr(58393);
    case kSelBgnText: return LoadStr(58418);
    case kSelSizeText: return LoadStr(58419);
    case kSelEndText: return LoadStr(58420);
    case kRecLv1Bmp:
    case kRecLv2Bmp1:
    case kRecLv2Bmp2: return LoadStr(58433);
    default: {
        // A label without an entry gives an empty text, which OnToolHitTest takes as no tool at
        // all.
        const auto it = m_mapCtrlTips.find(id);
        return it == m_mapCtrlTips.end() ? std::string() : it->second;
    }
    }
}

std::string CMainView::PageTip(int id) const
{
    const int ch = m_nPlayChFirst, lv = m_nRecLvFirst;
    switch (id) {
    // The first channel counts from zero, the tip from one: on the page starting at 8 the way back
    // reads "1 - 8", and on the page starting at 0 the way forward reads "9 - 16". The dashes mark
    // the ends of the 32 channels.
    case kChnlPrev: return ch == 0 ? "--" : FormatStr("%d - %d", ch - 7, ch);
    case kChnlNext: return ch + 8 > 31 ? "--" : FormatStr("%d - %d", ch + 9, ch + 16);
    case kRecLv1Prev:
    case kRecLv2Prev: return lv == 0 ? "--" : FormatStr("%d - %d", lv - 15, lv);
    // Serves the forward buttons of both level panels, whose pages hold sixteen: from 0 it reads
    // "17 - 32", from 16 there is no further page.
    default: return lv + 16 > 31 ? "--" : FormatStr("%d - %d", lv + 17, lv + 32);
    }
}

std::string CMainView::ChnlBtnTip(int id)
{
    // On the page starting at 8 the third button is channel 10, whose tip falls back to "11" if
    // the recording describes no such channel.
    const int chnl = m_nPlayChFirst + id - kChnlBtn;
    const std::vector<CWorkFile::DescChnlBlk> range = GetChnlRange(chnl, chnl);
    std::string text = range.empty() ? std::to_string(chnl + 1) : range[0].strName;
    if (!range.empty())
        text += FormatParenText(range[0].strDesc);
    // The buttons of the first page stand for the channel commands, whose keys they name.
    if (m_nPlayChFirst == 0)
        text = ChnlKeyText(Cmd::kChnlFirst + id - kChnlBtn, text);
    m_TipMap.SetTipParam(id, text);
    return m_TipMap.GetTip(id);
}

std::string CMainView::ChnlKeyText(int cmd, const std::string& text) const
{
    // Without a table of accelerators or hot keys its part of the tip is simply empty.
    const std::string accel = m_pAccel ? m_pAccel->GetKeyText(cmd) : std::string();
    const std::string hotKey = m_pHotKeys ? m_pHotKeys->GetKeyTextOfCmd(cmd, true) : std::string();
    return AppendTextDetails(false, text, accel, hotKey);
}

std::string CMainView::OnToolTipText(int id)
{
    // The option is checked here and not in TipTextOf, because NameControls needs the texts even
    // when tips are turned off.
    return m_opts.GetOptBool("ViewShowTips") ? TipTextOf(id) : std::string();
}

void CMainView::NameControls()
{
    if (const char* name = FindStr(kFormName))
        setAccessibleName(QString::fromUtf8(name));
    // A screen reader reads no picture and no tip: each control's tip is its name.
    for (QWidget* w : m_ctrls) {
        // The name is a copy of the tip at this moment. Tips with a page range or a channel name
        // change later, and the accessible name follows when this method runs again.
        const std::string tip = TipTextOf(CtrlIdOf(w));
        if (!tip.empty())
            w->setAccessibleName(QString::fromStdString(tip));
    }
}

std::string CMainView::TipTextOf(int id)
{
    if (id >= kChnlBtn && id < kChnlBtn + 8)
        return ChnlBtnTip(id);
    // The slot is where the tip's text is stored, which for the paging buttons of the level panels
    // is not their own id.
    int slot = id;
    switch (id) {
    case kChnlPrev:
    case kRecLv1Prev:
    case kRecLv2Prev:
        // The paging buttons of the level panels share the channel paging buttons' tips.
        slot = kChnlPrev;
        // PageTip gets the button's own id, not the shared slot: the id decides between pages of
        // eight and of sixteen. As the slot is shared, its parameter has to be set anew before
        // each reading.
        m_TipMap.SetTipParam(slot, PageTip(id));
        break;
    case kChnlNext:
    case kRecLv1Next:
    case kRecLv2Next:
        slot = kChnlNext;
        m_TipMap.SetTipParam(slot, PageTip(id));
        break;
    case Cmd::kPause:
        // Without a work file the tip is the one for pausing.
        m_TipMap.SetTip(
            id, TipText(m_pWorkFile && m_pWorkFile->play->bPaused.load() ? TipStr::kContinue : TipStr::kPause));
        break;
    case Cmd::kFaster:
    case Cmd::kSlower: m_TipMap.SetTipParam(id, FloatToText(GetSpeedStep(id))); break;
    case ViewForm::kJoined:
        m_TipMap.SetTip(
            id, m_opts.GetOptBool("PlayJoined") ? UiText(kMixedOffTip).toStdString() : TipText(TipStr::kMixedOnTip));
        break;
    default:
        // The sliders are numbered from one across pages: with a first channel of 16, the fourth
        // slider reads 16 + 3 + 1 = 20.
        if (id >= kChLevSlider && id < kChLevSlider + 16)
            m_TipMap.SetTipParam(id, std::to_string(m_nRecLvFirst + id - kChLevSlider + 1));
        break;
    }
    const char* tip = m_TipMap.GetTip(slot);
    return tip ? tip : std::string();
}
