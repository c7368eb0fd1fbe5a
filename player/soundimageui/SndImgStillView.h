// Both strips of a recording's level data in two bitmap controls, one above the other, driven
// by fixed settings instead of the sound image view: what a rendering of the sound image needs
// (the hvkplay tool's picture of a recording, offscreen checks of the strips).
#pragma once
#include "SndImageStatic.h"
#include "SndImgFixedHost.h"
#include "SndImgWnd.h"

#include <QImage>
#include <QWidget>

class CReleaseModeDebug;
class SndImgData;

class CSndImgStillView : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        int width = 960, overviewHeight = 64, detailHeight = 200;
        double detailStart = 0, secPerPixel = 0.2, levelZoom = 1;
        double position = -1;
        int drawType = 0;
        bool booksOnOverview = true;
        SndImgSelection selection;
    };
    explicit CSndImgStillView(const Settings& s, CReleaseModeDebug* log = nullptr, QWidget* parent = nullptr);

    // Composes both strips from the data's display copy (taken here) and presents them.
    void Draw(SndImgData& data);
    // The two presented pictures, the overview above the detail strip.
    QImage Image() const;
    SndImageStatic& OverviewControl() { return m_overviewCtl; }
    SndImageStatic& DetailControl() { return m_detailCtl; }
    const SndImgWnd& OverviewStrip() const { return m_overview; }
    const SndImgWnd& DetailStrip() const { return m_detail; }

private:
    Settings m_s;
    CSndImgFixedHost m_host;
    SndImageStatic m_overviewCtl, m_detailCtl;
    SndImgWnd m_overview, m_detail;
};
