// The playback graph's layer stage: draws its text (the "is not active" notice of a stream).
#pragma once
#include "VidLayerFltr.h"

#include <QString>
#include <string>

class CVidLayerPlayFltr : public CVidLayerFltr {
public:
    using CVidLayerFltr::CVidLayerFltr;

    // An empty text switches the text off.
    void SetLayerText(const std::string& text);

protected:
    void DrawLayer() override;

private:
    QString m_text;
};
