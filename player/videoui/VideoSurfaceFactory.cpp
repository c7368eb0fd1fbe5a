/*
 * Creates a VideoSurface for the requested kind, after a probe has confirmed OpenGL for kinds 2
 * and up; a failed probe gives null and, if the caller passed an error object, an error text.
 */
#include "VideoSurfaceFactory.h"

#include "MessError.h"
#include "VideoSurface.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

// An empty function counts as false, which selects the real context test.
VideoSurfaceFactory::VideoSurfaceFactory(GlProbe probe) : m_probe(probe ? std::move(probe) : GlProbe(CanMakeGlContext))
{ }

bool VideoSurfaceFactory::CanMakeGlContext()
{
    QOpenGLContext ctx;
    if (!ctx.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(ctx.format());
    surface.create();
    // Creating a context is not enough: it must also become current on a surface, here an
    // offscreen one, so no window appears.
    const bool ok = surface.isValid() && ctx.makeCurrent(&surface);
    if (ok)
        ctx.doneCurrent();
    return ok;
}

std::unique_ptr<CVideoWndCtrl> VideoSurfaceFactory::CreateSurface(int kind, bool windowless, int index, CMessError* err)
{
    // The probe runs again for each such request, as its result is not kept; raster kinds never
    // call it.
    if (kind >= 2 && !m_probe()) {
        if (err)
            err->SetError(kind == 3 ? "G7LQ2CTX9VNM4PE" : "K1TZ6GLW0XDC8RA", 0x80004005u,
                "OpenGL is not available for showing video.");
        return nullptr;
    }
    return std::make_unique<VideoSurface>(index, kind, windowless);
}
