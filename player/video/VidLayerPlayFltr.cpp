/*
 * Stores the text under m_textLock, which Transform already holds when it calls DrawLayer.
 */
#include "VidLayerPlayFltr.h"

void CVidLayerPlayFltr::SetLayerText(const std::string& text)
{
    std::lock_guard<std::mutex> g(m_textLock);
    m_text = QString::fromStdString(text);
    m_bTextShown = !text.empty();
}

void CVidLayerPlayFltr::DrawLayer()
{
    if (m_pFrameText && m_bTextShown)
        m_pFrameText->DrawText(m_text);
}
