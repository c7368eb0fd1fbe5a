// A strip host with fixed answers: what a picture of the level data needs when no sound image
// view drives the strips (a rendering tool, tests). The time texts are the recording's clock
// texts; the label strips come from the given factory.
#pragma once
#include "LabelStrip.h"
#include "SndImgSurface.h"

#include <functional>
#include <memory>

class CSndImgFixedHost : public ISndImgStripHost {
public:
    SndImgSelection selection;
    bool dragging = false;
    double dragAnchor = 0, dragEnd = 0;
    bool booksOnOverview = false;
    int drawType = 0;
    bool redrawAsked = false;
    const SndImgWnd* detail = nullptr;
    bool hasFrame = true;
    std::function<std::unique_ptr<CLabelStrip>()> labelStrips;

    SndImgSelection Selection() const override { return selection; }
    bool IsDragging() const override { return dragging; }
    double DragAnchor() const override { return dragAnchor; }
    double DragEnd() const override { return dragEnd; }
    bool BooksOnOverview() const override { return booksOnOverview; }
    int DrawType() const override { return drawType; }
    bool RedrawAsked() const override { return redrawAsked; }
    const SndImgWnd* DetailStrip() const override { return detail; }
    bool TimeText(double sec, std::string& text) const override;
    std::unique_ptr<CLabelStrip> NewLabelStrip() const override { return labelStrips ? labelStrips() : nullptr; }
};

// A surface of a fixed size that keeps the last picture presented.
class CSndImgBufferSurface : public ISndImgSurface {
public:
    CSndImgBufferSurface(int w, int h) : m_w(w), m_h(h) { }
    bool shown = true;
    bool sizeKnown = true;
    CBitmapFromPoints last;
    int presents = 0;

    void Resize(int w, int h)
    {
        m_w = w;
        m_h = h;
    }
    bool IsShown() const override { return shown; }
    bool GetSize(int& w, int& h) const override
    {
        w = m_w;
        h = m_h;
        return sizeKnown;
    }
    bool Present(const CBitmapFromPoints& picture, std::string&) override
    {
        last.CopyFrom(picture);
        ++presents;
        return true;
    }

private:
    int m_w, m_h;
};
