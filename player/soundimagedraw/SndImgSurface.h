// What a sound image strip draws for and asks of: the surface that shows its picture (the
// bitmap control on screen, a plain buffer in tools and tests) and the host that owns the
// strips (the sound image manager: selection, drag, options, the time text of the frame).
#pragma once
#include "BitmapFromPoints.h"

#include <memory>
#include <string>

class CLabelStrip;
class SndImgWnd;

class ISndImgSurface {
public:
    virtual ~ISndImgSurface() = default;
    virtual bool IsShown() const = 0;
    // False when the size cannot be read.
    virtual bool GetSize(int& w, int& h) const = 0;
    // Shows the finished picture; false with a text when it cannot be turned into an image.
    virtual bool Present(const CBitmapFromPoints& picture, std::string& error) = 0;
};

struct SndImgSelection {
    bool set = false;
    double start = 0, end = 0;
};

class ISndImgStripHost {
public:
    virtual ~ISndImgStripHost() = default;
    virtual SndImgSelection Selection() const = 0;
    // A drag is changing the selection, from the anchor to the end (seconds).
    virtual bool IsDragging() const = 0;
    virtual double DragAnchor() const = 0;
    virtual double DragEnd() const = 0;
    // The option "SndImgBookInUp": bookmarks shown on the overview.
    virtual bool BooksOnOverview() const = 0;
    // The option "SndImgTypeDraw": 0 level, 1 wave, 2 dots.
    virtual int DrawType() const = 0;
    // The view asked for the detail picture to be composed again.
    virtual bool RedrawAsked() const = 0;
    // The detail strip (for the overview's band of its range); none before it exists.
    virtual const SndImgWnd* DetailStrip() const = 0;
    // The time text of a position for the ruler labels; false when the sound image frame
    // does not exist (then the time ruler has no labels).
    virtual bool TimeText(double sec, std::string& text) const = 0;
    // A new label strip for the rulers.
    virtual std::unique_ptr<CLabelStrip> NewLabelStrip() const = 0;
};
