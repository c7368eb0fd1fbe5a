// What the media export tests share: the Windows Media profile text the dialogs make, the
// application with a GUI that text frames need, and the layout record of a channel that joins.
#pragma once
#include "HvkPtc.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WmProfile.h"

#include <QGuiApplication>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace exptest {

// The first WMA codec with its default format and, for video, WMV 2 at 320 x 240 and 10 frames
// per second; empty when FFmpeg has no Windows Media encoders.
inline std::string WmProfileText(bool video)
{
    CMessError err;
    CWmProfile wm(&err);
    wm.InitCodecs(0, 1, 0);
    if (wm.WmaCodecs().empty())
        return {};
    std::string t = "wma=" + ClsidToStr(wm.WmaCodecs()[0]->subtype) + ";wmafmt=;";
    if (video)
        t += "wmv=WMV2;quality=50;buffer=3000;streamq=100;keyspacing=3000;size=320x240;rate=10;";
    return t;
}

// The GUI application (offscreen) when none is running yet; false when a plain one runs
// already, so text cannot be drawn (the test is then skipped; ctest runs each test alone).
inline bool GuiApp()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "ExportTests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Appends a record's tag, its characters without the terminating zero.
inline void PutTag(std::vector<uint8_t>& d, std::string_view tag)
{
    d.insert(d.end(), tag.begin(), tag.end());
}

// Appends the "ptch#str" record of an 8 kHz 16-bit channel that starts; false with the reason.
inline bool PutChannelStart(std::vector<uint8_t>& d, const HvkPtcItem& it, std::string* why)
{
    std::vector<uint8_t> doc;
    COneErrInfo e;
    if (!CHvkPtc::BuildItem(2100, {8000, 16000, 2}, it, 1, 1, doc, &e)) {
        *why = e.GetText();
        return false;
    }
    PutTag(d, "ptch#str");
    for (int k = 0; k < 4; ++k)
        d.push_back(uint8_t(doc.size() >> (8 * k)));
    d.insert(d.end(), doc.begin(), doc.end());
    return true;
}

} // namespace exptest
