// The stage that draws a layer into every picture of a stream while a text is shown.
#pragma once
#include "BmpInfo.h"
#include "FrameText.h"
#include "SampleQueue.h"

#include <memory>
#include <mutex>

class CVidLayerFltr {
public:
    explicit CVidLayerFltr(int textSize) : m_nTextSize(textSize) { }
    virtual ~CVidLayerFltr() = default;

    // Makes the frame text for the format the stage now receives; a format it cannot draw
    // leaves the stage running without text.
    void Run(const BmiBytes& format);
    // Draws into the picture when a text is shown.
    void Transform(VideoSample& s);
    bool HasFrameText();

protected:
    virtual void DrawLayer() { }

    std::mutex m_textLock; // the frame text, the text and whether it is shown
    std::unique_ptr<CFrameText> m_pFrameText;
    int m_nTextSize;
    bool m_bTextShown = false;
};
