// The notes and bookmarks of the open recording as text, to the clipboard or to a file. The
// export engine implements it; until it is installed the commands have nothing to run.
#pragma once
#include <cstdint>
#include <string>

class CMessError;
class CWorkFile;

// What goes into the text: the file notes, which bookmarks (the "CopyTxtBM" bits) and whether
// the selection is marked.
struct TextExportChoice {
    bool fileNotes = true;
    int32_t bookmarks = 0;
    bool selectionMark = false;
};

class ITextExport {
public:
    virtual ~ITextExport() = default;
    // False with the reason in err.
    virtual bool CopyTxt(CWorkFile& wf, const TextExportChoice& choice, CMessError* err) = 0;
    virtual bool ExpTxt(CWorkFile& wf, const std::string& path, const TextExportChoice& choice, CMessError* err) = 0;
};
