// What the find session hands to its window (the server find view): notices as posted
// messages, errors, found recordings and the address of a recording to open. The session calls
// these on the network thread as well; the window takes them over without touching its
// controls there.
#pragma once
#include <cstdint>
#include <string>

class CFFindRes;
class COneErrInfo;

// The notices, as message numbers of the window.
enum FWebMsg : unsigned {
    WMUSER_FWebSessLost = 1102, // a critical error ended the session
    WMUSER_FWebSrvInit = 1103,  // the server is still starting: try again in a second
    WMUSER_FWebReady = 1110,    // a status answer came back without error
    WMUSER_FWebFindEnd = 1111,  // the find ended: wParam error flag, lParam overflow
};

class IFWebView {
public:
    virtual ~IFWebView() = default;
    virtual void PostViewMsg(unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;
    virtual void FindError(const COneErrInfo& err) = 0;
    virtual void AddResult(const CFFindRes& res) = 0;
    // The recording to open (url empty and err set when the open failed); text: its name.
    virtual void OpenFile(const std::string& url, const std::string& text, const COneErrInfo* err) = 0;
    virtual void SessionLost() = 0;
    virtual void InfoBox(const std::string& text, const std::string& title) = 0;
};
