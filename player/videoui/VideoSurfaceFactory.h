// Makes the surfaces of the video road: kinds 3 and 2 are OpenGL widgets, when this system
// can make an OpenGL context; 1 and 0 raster widgets.
#pragma once
#include "VideoWndCtrl.h"

#include <functional>

class VideoSurfaceFactory : public IVideoSurfaceFactory {
public:
    using GlProbe = std::function<bool()>;

    // probe: whether OpenGL works here (a real context by default).
    explicit VideoSurfaceFactory(GlProbe probe = {});
    std::unique_ptr<CVideoWndCtrl> CreateSurface(int kind, bool windowless, int index, CMessError* err) override;

    static bool CanMakeGlContext();

private:
    GlProbe m_probe;
};
