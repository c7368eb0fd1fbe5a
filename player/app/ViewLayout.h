// The geometry of the player view's form: the rectangles and visibility of its absolutely
// positioned controls by id, and the form's scroll height. It adapts the form to the highest
// channel of the open recording (level rows, paging buttons, spread channel buttons) and shows
// or hides the four optional panels with the controls below them moved. Pure rectangles: the
// view applies the result to its widgets.
#pragma once
#include "CommandIds.h"

#include <QRect>

#include <map>
#include <vector>

namespace ViewForm {
// Panel "Playing channels".
constexpr int kPlayChGroup = 1032, kAllChnls = Cmd::kPlayAll, kChnlBtn = 1019, kChnlPrev = 1027, kChnlNext = 1028,
              kJoined = Cmd::kJoined;
// Panel 1 of the recording levels: 16 rows of label, slider, line and (assistive form) value.
constexpr int kRecLv1Group = 1033, kRecLv1Bmp = 1034, kRecLv1Prev = 1043, kRecLv1Next = 1044, kResetLevel = 1045;
constexpr int kRecLv1Label = 1702, kChLevSlider = 1734, kRecLv1Value = 1057;
// The line under each level row (our own ids: the lines have none of their own).
constexpr int kChLevLine = 1766;
// Panel 2 of the recording levels: two columns of 8 rows.
constexpr int kRecLv2Group = 1046, kRecLv2Bmp1 = 1047, kRecLv2Bmp2 = 1048, kRecLv2Prev = 1049, kRecLv2Next = 1050;
constexpr int kRecLv2Label1 = 1718, kRecLv2Label2 = 1726, kRecLv2Value1 = 1750, kRecLv2Value2 = 1758;
// The selection panel.
constexpr int kSelGroup = 1029, kSelBgnSpin = 1051, kSelEndSpin = 1052, kSelPlace = 1053, kSelBgnText = 1054,
              kSelEndText = 1055, kSelSizeText = 1056, kSelToolBar = 104;
// Transport and position.
constexpr int kPosSlider = 1000, kStepCombo = 1011, kPlay = Cmd::kPlay, kTransportFirst = Cmd::kPlay,
              kTransportLast = Cmd::kNormalSpeed;
// The status area.
constexpr int kStatusGroup = 1016, kActionLabel = 1031, kCancel = 1013;
// The times, the play level and the volume (1012 position, 1017 remaining, 1014 length, 1030 clock).
constexpr int kPosText = 1012, kRemainText = 1017, kLengthText = 1014, kClockText = 1030, kPlayLevel = 1015,
              kPlayLevelText = 1018, kVolume = 1010;
// Our own ids: the recording's name and channels, the captions of the clock, the play level
// and the volume, and the long operation's progress bar.
constexpr int kNameText = 1790, kChnlsText = 1791, kClockCaption = 1792, kLevelCaption = 1793, kVolCaption = 1794,
              kOpProgress = 1795;
// The form's own words in the program's string table (the view's layout source registers them).
constexpr unsigned kActionText = 62936, kAllText = 62937, kMixText = 62938, kResetText = 62939;
constexpr unsigned kNotAvailableText = 62940, kLengthFormat = 62941, kMixedOffTip = 62942;
} // namespace ViewForm

// Which optional panels the options show.
struct ViewPanels {
    bool playCh = true;
    bool recLv1 = false;
    bool recLv2 = true;
    bool select = false;
};

class CViewLayout {
public:
    struct Ctrl {
        QRect rect;
        bool visible = true;
    };

    // The form as first built: every control of every panel, for 8 channels, the recording
    // levels' panel 2 below panel 1 (the initial update moves it into panel 1's place). The
    // assistive form has a value text right of each level row, the level pictures narrowed
    // to make room for them.
    static CViewLayout Form(bool assistive = false);
    static constexpr int kFormWidth = 600;
    // The level meters' row height in both panels.
    static constexpr int kLevRowHeight = 20;

    void Add(int id, const QRect& rect, bool visible = true);
    bool Has(int id) const { return m_ctrls.count(id) != 0; }
    // An empty rectangle and hidden for an id the form does not have.
    QRect Rect(int id) const;
    bool IsVisible(int id) const;
    const std::map<int, Ctrl>& Ctrls() const { return m_ctrls; }
    int ScrollHeight() const { return m_scrollHeight; }
    void SetScrollHeight(int h) { m_scrollHeight = h; }

    int RecLvRows() const { return m_nRecLvRows; }
    // Rows per column of panel 2.
    int RecLv2Rows() const { return (m_nRecLvRows + 1) / 2; }
    bool RecLvPaged() const { return m_bRecLvPaged; }
    bool PlayChPaged() const { return m_bPlayChPaged; }

    // Adapts the form to the highest channel index (-1: none, 7 without a recording); each step
    // acts only when its value changed, or always with force. rowHeight1/2 are the level
    // meters' row heights. True when anything changed.
    bool LayoutChnlCtrls(int maxChnlIndex, bool force, const ViewPanels& panels, int rowHeight1, int rowHeight2);

    // Show or hide a panel; initial: the form still has its first layout (the initial update).
    void ShowPlayChPanel(bool show, bool initial, const ViewPanels& panels);
    void ShowRecLv1Panel(bool show, bool initial, const ViewPanels& panels);
    void ShowRecLv2Panel(bool show, bool initial, const ViewPanels& panels);
    void ShowSelectPanel(bool show, bool initial, const ViewPanels& panels);

    // The controls of each panel, paging buttons and every row included.
    static std::vector<int> PlayChIds();
    static std::vector<int> RecLv1Ids();
    static std::vector<int> RecLv2Ids();
    static std::vector<int> SelectIds();

    // Widths for controls side by side in room pixels, each as wide as its text wants where
    // they all fit (the rest shared out evenly); otherwise the narrow ones keep their width
    // and the wide ones share what is left alike.
    static std::vector<int> FitWidths(const std::vector<int>& wanted, int room);

private:
    void Show(int id, bool on);
    void Move(int id, int dx, int dy);
    void MoveAll(const std::vector<int>& ids, int dy);
    // Moves the left and the right edge by their own amounts.
    void Stretch(int id, int dLeft, int dRight);
    void GrowDown(int id, int dh);
    int Bottom(int id) const { return Rect(id).bottom() + 1; }
    // The bottom of the panel above the recording levels: "Playing channels" or the Play button.
    int AboveRecLvBottom(const ViewPanels& panels) const;

    // widthChanges: the paging state changed, so panel 2 gives up or takes back the buttons' room.
    void LayoutRecLvPaging(bool widthChanges, const ViewPanels& panels);
    void LayoutRecLvRows(const ViewPanels& panels, int rowHeight1);
    void LayoutRecLv2Rows(const ViewPanels& panels, int rowHeight2);
    void LayoutChnlButtons(const ViewPanels& panels);

    std::map<int, Ctrl> m_ctrls;
    int m_scrollHeight = 0;
    int m_nRecLvRows = 8;
    bool m_bRecLvPaged = false;
    bool m_bPlayChPaged = false;
};
