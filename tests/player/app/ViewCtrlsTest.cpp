// The player view's controls over real recordings: slider scales, the speed step, the position
// slider and time, the channel queries, the panels following the channel count and the
// options, the selection's up-down controls and the foot control binding.
#include "CommandIds.h"
#include "FakeFootCtrl.h"
#include "SliderCtrlEx.h"
#include "ShownTexts.h"
#include "StringTable.h"
#include "ViewTestView.h"

#include <QAbstractButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QToolBar>

#include <vector>

namespace {

class ViewCtrlsTest : public ViewTestView {
public:
    void SetUp() override
    {
        ViewTestView::SetUp();
        NewView();
    }
    template<class T = QWidget> T* Ctrl(int id) const { return view->findChild<T*>(QString("ctrl%1").arg(id)); }
    bool Shown(int id) const { return Ctrl(id)->isVisibleTo(view.get()); }
};

TEST_F(ViewCtrlsTest, LevelSliderCoversTenToThousandPercent)
{
    auto* s = Ctrl<QSlider>(1734);
    const std::pair<int, int> rows[] = {{s->minimum(), 10}, {(s->minimum() + s->maximum()) / 2, 100},
        {s->maximum(), 1000}, {s->minimum() + (s->maximum() - s->minimum()) / 4, 55}};
    for (const auto& [pos, level] : rows) {
        s->setValue(pos);
        EXPECT_EQ(view->GetChLevFromSlider(0), level) << pos;
    }
}

TEST_F(ViewCtrlsTest, SpeedStepOnEachSideOfOne)
{
    EXPECT_EQ(view->GetSpeedStep(Cmd::kFaster), 0); // no recording
    Open(1);
    opts.SetOptDouble("PlaySpeedPlus", 0.5);
    opts.SetOptDouble("PlaySpeedMinus", 0.1);
    const struct {
        double speed;
        int cmd;
        double step;
    } rows[] = {{0.5, Cmd::kFaster, 0.1}, {0.5, Cmd::kSlower, 0.1}, {1.0, Cmd::kFaster, 0.5}, {1.0, Cmd::kSlower, 0.1},
        {1.5, Cmd::kFaster, 0.5}, {1.5, Cmd::kSlower, 0.5}, {1.0, Cmd::kNormalSpeed, 0}};
    for (const auto& r : rows) {
        view->WorkFile()->play->dSpeed = r.speed;
        EXPECT_DOUBLE_EQ(view->GetSpeedStep(r.cmd), r.step) << r.speed << " " << r.cmd;
    }
}

TEST_F(ViewCtrlsTest, SliderAndSeconds)
{
    EXPECT_EQ(view->SecToSlider(0.5), 0);
    EXPECT_EQ(view->GetSliderSec(), 0);
    Open(1); // one second
    auto* pos = Ctrl<QSlider>(1000);
    EXPECT_EQ(view->SecToSlider(0.5), pos->maximum() / 2);
    EXPECT_EQ(view->SecToSlider(1.0), pos->maximum());
    pos->setValue(pos->maximum() / 4);
    EXPECT_DOUBLE_EQ(view->GetSliderSec(), 0.25);
    // A finished recording maps any time; a growing one that plays never beyond its length.
    EXPECT_EQ(view->SecToSlider(2.0), 2 * pos->maximum());
    view->WorkFile()->bOnline = true;
    EXPECT_EQ(view->SecToSlider(2.0), 2 * pos->maximum()); // not playing
    ASSERT_EQ(view->StartPlay(1, 0, 0), 1);
    EXPECT_EQ(view->SecToSlider(2.0), pos->maximum());
    view->WorkFile()->play->bStopRequested = true;
    EXPECT_EQ(view->SecToSlider(2.0), 2 * pos->maximum());
    view->WorkFile()->play->bStopRequested = false;
    view->StopPlay();
    view->WorkFile()->bOnline = false;
}

// The position slider jumps to a click beside its handle and shows the selection as a band.
TEST_F(ViewCtrlsTest, PositionSliderJumpsToTheClickAndShowsTheSelection)
{
    Open(1); // one second
    auto* pos = Ctrl<CSliderCtrlEx>(1000);
    ASSERT_NE(pos, nullptr) << "the position slider is a plain slider";
    view->SetSelection(0.25, 0.5);
    view->UpdateView();
    EXPECT_EQ(pos->SelStart(), view->SecToSlider(0.25));
    EXPECT_EQ(pos->SelEnd(), view->SecToSlider(0.5));
    view->SetSelection(0, 0);
    view->UpdateView();
    EXPECT_EQ(pos->SelStart(), pos->SelEnd());

    view->GoToPoint(0, 0);
    pos->resize(400, pos->height());
    const QRect groove = pos->GrooveRect();
    const int t = pos->HandleRect().width();
    const QPoint at(groove.left() + t / 2 + (groove.width() - t) * 3 / 4, groove.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, at, pos->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(pos, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, pos->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(pos, &release);
    EXPECT_NEAR(view->GetViewState().curSec, 0.75, 0.05);
}

// A channel name longer than its level label is cut with an ellipsis; the tip names it whole.
TEST_F(ViewCtrlsTest, LongChannelNameIsElidedWithTheWholeNameAsTip)
{
    const std::string name = "Plaintiff's attorney at the left-hand table";
    Open(1, {{name, "table"}});
    view->UpdateView();
    auto* label = Ctrl<QLabel>(1718); // the first row of the level panel shown by default
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(Shown(1718));
    const QString shown = label->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QString::fromStdString(name).startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    std::string tip;
    EXPECT_EQ(view->OnToolHitTest(label->geometry().center(), nullptr, &tip), 1718);
    EXPECT_NE(tip.find(name), std::string::npos) << tip;
    // The channel's play button takes the room the seven others leave it, which holds the name.
    EXPECT_EQ(Ctrl<QAbstractButton>(1019)->text().toStdString(), name);
    // Eight such names share the row alike, each cut.
    Open(0xFF, std::vector<HvkChnlDesc>(8, HvkChnlDesc {name, "table"}));
    view->UpdateView();
    for (int i = 0; i < 8; ++i) {
        const QString button = Ctrl<QAbstractButton>(1019 + i)->text();
        EXPECT_TRUE(button.endsWith(QChar(0x2026))) << button.toStdString();
    }
}

// Channel names that the form's even widths would cut show whole: the channel buttons and the
// level panel's name column take the widths the names want, in either language.
TEST_F(ViewCtrlsTest, ChannelNamesShowWholeWhereTheRowHasRoom)
{
    const StrLanguage before = GetStrLanguage();
    for (StrLanguage lang : {StrLanguage::French, StrLanguage::English}) {
        SetStrLanguage(lang);
        NewView();
        view->resize(620, view->height());
        Open(7, {{"Judge", ""}, {"Plaintiff's attorney", ""}, {"Defence attorney", ""}});
        view->UpdateView();
        for (int i = 0; i < 8; ++i) {
            auto* b = Ctrl<QAbstractButton>(1019 + i);
            const int room = b->width() - 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
            EXPECT_FALSE(b->text().endsWith(QChar(0x2026))) << b->text().toStdString();
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), room) << b->text().toStdString();
        }
        for (int id : {1718, 1719, 1720}) {
            auto* l = Ctrl<QLabel>(id);
            ASSERT_TRUE(Shown(id));
            EXPECT_FALSE(l->text().endsWith(QChar(0x2026))) << l->text().toStdString();
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << id;
            // The meters begin right of the names.
            EXPECT_LT(l->geometry().right(), Ctrl(1047)->geometry().left()) << id;
        }
    }
    SetStrLanguage(before);
}

// The form's own words follow the program's language.
TEST_F(ViewCtrlsTest, TheFormSaysNothingInEnglishInFrench)
{
    const std::string recording = Recording(7, {{"Judge", ""}, {"Clerk", ""}, {"Witness", ""}});
    auto make = [&] {
        auto v = std::make_unique<CMainView>(opts, host, player, longOp);
        v->OnInitialUpdate();
        EXPECT_EQ(v->OpenLocalFile(recording, false), 1);
        v->UpdateView();
        return std::unique_ptr<QWidget>(std::move(v));
    };
    // The channels' and the recording's names, and the selection toolbar's hidden place holder.
    const std::set<QString> data
        = {"Judge", "Clerk", "Witness", "1:Judge, 2:Clerk, 3:Witness", "rec1.hvk", "Small panel for toolbar"};
    EXPECT_EQ(hvktest::EnglishLeftOvers(make, data), std::vector<std::string> {});
}

TEST_F(ViewCtrlsTest, ChannelQueries)
{
    EXPECT_EQ(view->GetMaxChnlIndex(), 7);
    std::vector<CWorkFile::DescChnlBlk> list;
    EXPECT_EQ(view->GetChnlList(list), 0);
    Open(0x15, {{"Judge", "bench"}, {"", ""}, {"Witness", ""}}); // channels 0, 2, 4
    EXPECT_EQ(view->GetMaxChnlIndex(), 4);
    ASSERT_EQ(view->GetChnlList(list), 3);
    EXPECT_EQ(list[1].strName, "3");
    const auto range = view->GetChnlRange(0, 4);
    ASSERT_EQ(range.size(), 5u);
    EXPECT_EQ(range[0].strName, "Judge");
    EXPECT_EQ(range[0].strDesc, "bench");
    EXPECT_EQ(range[1].strName, "2");
    EXPECT_EQ(range[4].strName, "Witness");
    EXPECT_EQ(range[4].nIndex, 4);
    EXPECT_EQ(range[4].nBit, 16);
    EXPECT_EQ(view->GetChnlRange(31, 31).at(0).nBit, int(0x80000000u));
    EXPECT_TRUE(view->GetChnlRange(0, 32).empty());
    EXPECT_TRUE(view->GetChnlRange(3, 2).empty());
    const struct {
        uint32_t mask;
        int start, next;
    } rows[] = {{0x15, 0, 0}, {0x15, 1, 2}, {0x15, 5, -1}, {0x80000000u, 3, 31}, {0xFFFFFFFFu, 32, -1}, {0, 0, -1}};
    for (const auto& r : rows)
        EXPECT_EQ(CMainView::FindNextChnl(r.mask, r.start), r.next) << r.mask << " " << r.start;
}

TEST_F(ViewCtrlsTest, BookItemAtPosition)
{
    uint64_t t = 0;
    EXPECT_EQ(view->GetBookItemAtPos(&t), 0);
    Open(1);
    EXPECT_EQ(view->GetBookItemAtPos(nullptr), 0);
}

TEST_F(ViewCtrlsTest, PanelsFollowTheChannelCount)
{
    // Panel 2 of the levels is shown by default.
    EXPECT_EQ(view->Layout().RecLvRows(), 8);
    EXPECT_FALSE(Shown(1027));
    Open(0xFFF); // 12 channels
    EXPECT_EQ(view->Layout().RecLvRows(), 12);
    EXPECT_TRUE(Shown(1027));
    EXPECT_TRUE(Shown(1028));
    EXPECT_FALSE(Shown(1049));
    EXPECT_TRUE(Shown(1718 + 5));
    EXPECT_FALSE(Shown(1718 + 6));
    EXPECT_EQ(Ctrl(1019)->width(), 47);
    Open(0xFFFFF); // 20 channels
    EXPECT_EQ(view->Layout().RecLvRows(), 16);
    EXPECT_TRUE(Shown(1049));
    EXPECT_TRUE(Shown(1050));
    EXPECT_EQ(view->minimumSizeHint().height(), view->Layout().ScrollHeight());
    view->CloseFile(0, 1, 0);
    EXPECT_EQ(view->Layout().RecLvRows(), 8);
    EXPECT_FALSE(Shown(1049));
    EXPECT_FALSE(Shown(1027));
    EXPECT_EQ(Ctrl(1019)->width(), 53);
}

TEST_F(ViewCtrlsTest, TogglingPanelsMovesTheControlsBelow)
{
    const QRect play = Ctrl(Cmd::kPlay)->geometry(), group = Ctrl(1046)->geometry();
    const int height = view->minimumSizeHint().height();
    EXPECT_FALSE(Shown(1029));
    view->DoCommand(Cmd::kSelShow, false); // the selection panel
    EXPECT_TRUE(Shown(1029));
    EXPECT_TRUE(Shown(104));
    EXPECT_EQ(Ctrl(Cmd::kPlay)->geometry(), play.translated(0, 38));
    EXPECT_EQ(Ctrl(1046)->geometry(), group.translated(0, 38));
    EXPECT_EQ(view->minimumSizeHint().height(), height + 38);
    view->DoCommand(Cmd::kSelShow, false);
    EXPECT_EQ(Ctrl(Cmd::kPlay)->geometry(), play);
    EXPECT_EQ(view->minimumSizeHint().height(), height);
    // Panel 1 of the levels takes panel 2's place.
    view->DoCommand(Cmd::kShowRecLv1, false);
    EXPECT_TRUE(Shown(1033));
    EXPECT_FALSE(Shown(1046));
    EXPECT_EQ(Ctrl(1033)->y(), Ctrl(1046)->y());
    EXPECT_TRUE(Shown(1734 + 7));
    EXPECT_FALSE(Shown(1734 + 8));
}

TEST_F(ViewCtrlsTest, SelectionPanelButtonsAndSpins)
{
    QToolBar* bar = view->SelToolBar();
    ASSERT_NE(bar, nullptr);
    std::vector<int> ids;
    for (QAction* a : bar->actions())
        ids.push_back(a->isSeparator() ? 0 : a->property("ctrlId").toInt());
    EXPECT_EQ(ids,
        (std::vector<int> {
            Cmd::kSelBegin, Cmd::kSelGoBegin, 0, Cmd::kSelClear, 0, Cmd::kSelGoEnd, Cmd::kSelEnd, 0, Cmd::kSelStop}));
    EXPECT_TRUE(bar->actions().back()->isCheckable());
    Open(1);
    CWorkFile* wf = view->WorkFile();
    // Without a selection the spins do nothing.
    view->OnSelDeltaPos(1, 1);
    EXPECT_FALSE(wf->bPlaySel);
    wf->SetPlaySel(0.2, 0.6);
    view->OnSelDeltaPos(1, 1); // later by a second: limited to the length, the end follows
    EXPECT_DOUBLE_EQ(wf->dPlaySelBgn, 1.0);
    EXPECT_DOUBLE_EQ(wf->dPlaySelEnd, 1.0);
    wf->SetPlaySel(0.2, 0.6);
    Ctrl<QSpinBox>(1052)->stepDown(); // the end a second earlier: the beginning follows
    EXPECT_DOUBLE_EQ(wf->dPlaySelEnd, 0.0);
    EXPECT_DOUBLE_EQ(wf->dPlaySelBgn, 0.0);
    EXPECT_EQ(Ctrl<QSpinBox>(1052)->value(), 0);
}

// The refresh sets the selection toolbar: its buttons follow their commands, the stop button
// the option that stops playback at the selection's end.
TEST_F(ViewCtrlsTest, RefreshSetsTheSelectionToolbar)
{
    opts.SetOptBool("ViewShowSelect", 1);
    Open(1);
    QToolBar* bar = view->SelToolBar();
    ASSERT_NE(bar, nullptr);
    QAction* stop = bar->actions().back();
    opts.SetOptBool("PlaySelectStop", 1);
    view->UpdateView();
    EXPECT_TRUE(stop->isChecked());
    opts.SetOptBool("PlaySelectStop", 0);
    view->UpdateView();
    EXPECT_FALSE(stop->isChecked());
    for (QAction* a : bar->actions())
        if (!a->isSeparator()) {
            EXPECT_EQ(a->isEnabled(), view->IsCommandEnabled(a->property("ctrlId").toInt()))
                << a->property("ctrlId").toInt();
        }
    EXPECT_EQ(Ctrl(1051)->isEnabled(), view->IsCommandEnabled(1051));
}

TEST_F(ViewCtrlsTest, FootControlConnectsAndLets)
{
    FakeFootCtrl foot;
    view->SetFootCtrl(&foot);
    opts.SetOptInt("FCDevMainID", 0x2000005);
    opts.SetOptStr("FCDevName", "Pedal");
    opts.SetOptInt("FCNumbPedal", 3);
    const int32_t events[5] = {1, 2, 3, 4, 5};
    opts.SetOptIntArray("FCPedalEvent", events, 5);
    view->ConnectFootCtrl(true);
    ASSERT_EQ(foot.connects.size(), 1u);
    EXPECT_EQ(foot.connects[0].devCode, 0x2000005);
    EXPECT_EQ(foot.connects[0].name, "Pedal");
    EXPECT_EQ(foot.connects[0].listener, IViewFootCtrl::kViewListener);
    EXPECT_EQ(foot.connects[0].value, 3);
    EXPECT_EQ(view->FootCtrlId(), 7);
    EXPECT_EQ(foot.eventsOf, 7);
    EXPECT_EQ(foot.events, (std::vector<int> {1, 2, 3, 4, 5}));
    EXPECT_EQ(foot.enabled, (std::vector<std::pair<int, bool>> {{7, true}}));
    view->ConnectFootCtrl(false);
    EXPECT_EQ(foot.disconnects, (std::vector<std::pair<int, int>> {{7, IViewFootCtrl::kViewListener}}));
    EXPECT_EQ(view->FootCtrlId(), 0);
    // Held by another instance: nothing more is set up.
    foot = FakeFootCtrl();
    foot.answer = 0;
    view->ConnectFootCtrl(true);
    EXPECT_EQ(view->FootCtrlId(), 0);
    EXPECT_TRUE(foot.events.empty());
    EXPECT_TRUE(foot.enabled.empty());
    view->SetFootCtrl(nullptr);
}

} // namespace

namespace {

TEST_F(ViewCtrlsTest, FrameOfFixedHeightTakesTheFormsHeight)
{
    QWidget frame;
    frame.setFixedSize(600, 100);
    auto* inFrame = new CMainView(opts, host, player, longOp, false, &frame);
    inFrame->move(0, 30); // below the frame's bars
    inFrame->OnInitialUpdate();
    QCoreApplication::processEvents();
    const int first = inFrame->Layout().ScrollHeight();
    EXPECT_EQ(frame.height(), 30 + first);
    EXPECT_EQ(frame.minimumHeight(), frame.maximumHeight());
    ASSERT_EQ(inFrame->OpenLocalFile(Recording(0xFFFFF), false), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(inFrame->Layout().ScrollHeight(), first + 4 * CViewLayout::kLevRowHeight);
    EXPECT_EQ(frame.height(), 30 + inFrame->Layout().ScrollHeight());
    inFrame->CloseFile(0, 1, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.height(), 30 + first);
}

} // namespace

namespace {

// The view's texts and controls at a width of the view: the rectangles of the visible ones
// that hold a text, which must not overlap and must hold that text whole.
class ViewGeometryTest : public ViewCtrlsTest {
public:
    static constexpr int kTexts[] = {1014, 1030, 1012, 1017, 1018, 1792, 1793, 1794, 1031};

    void ShowAtWidth(int width)
    {
        view->show();
        view->resize(width, view->minimumSizeHint().height());
        QCoreApplication::sendPostedEvents();
        view->layout()->activate();
    }
    // The visible direct controls of the top rows (above the position slider), groups left out.
    std::vector<QWidget*> TopControls() const
    {
        std::vector<QWidget*> out;
        const int sliderTop = Ctrl(1000)->geometry().top();
        for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(view.get()) && !qobject_cast<QGroupBox*>(w) && w->geometry().bottom() < sliderTop)
                out.push_back(w);
        return out;
    }
    void ExpectNoOverlapAndWholeTexts() const
    {
        const std::vector<QWidget*> top = TopControls();
        for (size_t i = 0; i < top.size(); ++i)
            for (size_t j = i + 1; j < top.size(); ++j)
                EXPECT_FALSE(top[i]->geometry().intersects(top[j]->geometry()))
                    << top[i]->objectName().toStdString() << " over " << top[j]->objectName().toStdString();
        for (int id : kTexts) {
            auto* label = Ctrl<QLabel>(id);
            ASSERT_NE(label, nullptr) << id;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << id << ": " << label->text().toStdString();
        }
    }
};

TEST_F(ViewGeometryTest, AtTheNarrowestWidthTheTextsAreWholeAndApart)
{
    Open(0x7, {{"Plaintiff's attorney", "table"}, {"Defence", "bench"}, {"Judge", ""}});
    view->UpdateView();
    ShowAtWidth(view->minimumSizeHint().width());
    EXPECT_GE(view->width(), CViewLayout::kFormWidth);
    EXPECT_FALSE(Ctrl<QLabel>(1014)->text().isEmpty()) << "the length shows";
    ExpectNoOverlapAndWholeTexts();
}

TEST_F(ViewGeometryTest, AWiderViewStretchesItsControlsAndShowsMoreOfANameCut)
{
    Open(0x3, {{"Plaintiff's attorney at the left-hand table", "table"}, {"Defence", "bench"}});
    const int narrow = view->minimumSizeHint().width();
    ShowAtWidth(narrow);
    const int slider = Ctrl(1000)->width();
    const QString cut = Ctrl<QAbstractButton>(1019)->text();
    ShowAtWidth(narrow * 2);
    EXPECT_GT(Ctrl(1000)->width(), slider * 3 / 2) << "the position slider grows";
    // The form's right margin of 8 grows in proportion.
    EXPECT_NEAR(view->width() - 1 - Ctrl(1000)->geometry().right(), 8.0 * view->width() / CViewLayout::kFormWidth, 1);
    const QString wider = Ctrl<QAbstractButton>(1019)->text();
    EXPECT_GT(wider.size(), cut.size()) << wider.toStdString();
    ExpectNoOverlapAndWholeTexts();
}

} // namespace
