// The top-level window of one video stream: a docking frame with the video view as client, a
// menu bar (view, zoom, fit in window, close), a status bar with the frame rate and the
// picture size, and the stream's settings kept as bit masks in the options. The frame's
// system menu cannot carry our items here, so the menu-bar toggle is also on a context menu
// of the menu bar.
#pragma once
#include "CommandIds.h"
#include "DockFrame.h"
#include "VideoFrameGeom.h"

#include <QTimer>

#include <map>
#include <string>

class COptProf;
class CVideoView;
class CWorkVideo;
class QAction;
class QLabel;
class QMenu;

class CVideoFrame : public CDockFrame {
public:
    static constexpr int kHideMenuBit = 4; // of "ViewHideLineMenu"

    // out: the stream's output, or null when it has none (yet). The dock slot is index + 3.
    CVideoFrame(int index, COptProf& opts, CWorkVideo* out, QWidget* mainWnd, const std::string& appTitle = {});
    ~CVideoFrame() override;

    int GetIndex() const { return m_nIndex; }
    // The host widget the stream's output presents in; null without a view.
    QWidget* GetVideoWnd() const;
    CVideoView* View() const { return m_pView; }
    void SetOutput(CWorkVideo* out);

    // The window rectangle for a picture size (initial: cascaded below the main window).
    QRect CalcFrameRect(int width, int height, bool initial);
    QRect FitRectToWorkArea(QRect r) const;
    void Zoom(int cmd);
    void UpdateSizePane();
    void UpdateRatePane();
    void OnMenuCommand(int id);

    bool IsCmdEnabled(int id) const;
    int GetCmdCheck(int id) const; // -1 none, else 0 or 1
    QString PaneText(int pane) const;
    QAction* Action(int id) const;

    static std::string SectionName(int index);
    static std::string TitleText(int index, const std::string& appTitle);
    // The menu bars of every open video frame follow the shared option.
    static void ShowVideoMenuBar(COptProf& opts, bool show);
    static bool IsVideoMenuBarShown(COptProf& opts);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildMenu();
    void BuildStatusBar();
    QAction* AddCmd(QMenu* menu, int id, const QString& text);
    void UpdateCmdStates();
    void ShowZoomPopup(QPoint global);
    void ShowMenuBarPopup(QPoint global);
    bool StreamBit(const char* option) const;
    bool ToggleStreamBit(const char* option);
    CVideoFrameGeom::Metrics Metrics() const;
    void Prot(const std::string& text) const;

    const int m_nIndex;
    bool m_bFitted = false; // the first show, without a stored placement, fits the picture
    COptProf& m_opts;
    CWorkVideo* m_pOut;
    QWidget* m_pMainWnd;
    CVideoView* m_pView = nullptr;
    QLabel* m_pRatePane = nullptr;
    QLabel* m_pSizePane = nullptr;
    std::map<int, QAction*> m_actions;
    QTimer m_rateTimer;
};
