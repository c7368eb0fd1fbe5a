// The clipboard as the work file's text copies see it: the application installs one over the
// desktop's clipboard (the engine itself stays free of the window system); tests install a
// fake. Without one installed the copies fail with a message.
#pragma once
#include <string>

class ITextClipboard {
public:
    virtual ~ITextClipboard() = default;
    // Replaces the clipboard's content by the text (empty: the clipboard is emptied); false
    // with the reason in why.
    virtual bool SetText(const std::string& text, std::string* why) = 0;
};

// Not owned; null removes it. Installed before the first copy, on the thread that copies.
void SetTextClipboard(ITextClipboard* clip);
ITextClipboard* GetTextClipboard();
