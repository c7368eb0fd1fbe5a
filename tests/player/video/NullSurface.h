// A video surface that shows nothing, and the factory that makes it: for tests that run the
// video outputs without a screen.
#pragma once
#include "VideoWndCtrl.h"

#include <QImage>

#include <memory>
#include <string>

namespace videotest {

class NullSurface : public CVideoWndCtrl {
public:
    using CVideoWndCtrl::CVideoWndCtrl;
    void Repaint() override { }
    void Detach(bool) override { }
    void OnOwnerMessage(QObject*, uint32_t, intptr_t, intptr_t) override { }
    void Prot(const std::string&, bool) override { }
    bool SetFrame(const QImage&) override { return true; }
};

class NullFactory : public IVideoSurfaceFactory {
public:
    std::unique_ptr<CVideoWndCtrl> CreateSurface(int, bool, int index, CMessError*) override
    {
        return std::make_unique<NullSurface>(index);
    }
};

} // namespace videotest
