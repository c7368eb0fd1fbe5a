// The program's text copies of the open recording (Copy as Text, Save as Text) over the work
// file's copies, and the desktop clipboard they write to.
#pragma once
#include "TextClipboard.h"
#include "TextExport.h"

class CAppTextExport : public ITextExport {
public:
    bool CopyTxt(CWorkFile& wf, const TextExportChoice& choice, CMessError* err) override;
    bool ExpTxt(CWorkFile& wf, const std::string& path, const TextExportChoice& choice, CMessError* err) override;
};

// The desktop clipboard (the GUI thread only).
class CAppClipboard : public ITextClipboard {
public:
    bool SetText(const std::string& text, std::string* why) override;
};
