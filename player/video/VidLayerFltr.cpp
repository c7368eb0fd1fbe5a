/*
 * Holds a text drawer matched to the stream's format and, while a text is shown, lets the derived
 * class draw into each picture.
 */
#include "VidLayerFltr.h"

#include "MessError.h"

void CVidLayerFltr::Run(const BmiBytes& format)
{
    std::lock_guard<std::mutex> g(m_textLock);
    m_pFrameText.reset();
    if (format.size() < 40)
        return;
    auto text = std::make_unique<CFrameText>();
    CMessError local;
    if (text->Init(m_nTextSize, &local, format))
        m_pFrameText = std::move(text);
    else
        local.AddPoint("NJT6PTXSDMZAB18");
}

bool CVidLayerFltr::HasFrameText()
{
    std::lock_guard<std::mutex> g(m_textLock);
    return m_pFrameText != nullptr;
}

void CVidLayerFltr::Transform(VideoSample& s)
{
    std::lock_guard<std::mutex> g(m_textLock);
    // A picture shorter than the format's frame is never drawn into.
    if (!m_bTextShown || !m_pFrameText || s.data.size() < m_pFrameText->GetSrcFrameSize())
        return;
    // DrawLayer runs between SetFrame and GetFrame with m_textLock held, so an override must not
    // lock it again.
    m_pFrameText->SetFrame(s.data.data(), false);
    DrawLayer();
    m_pFrameText->GetFrame();
}
