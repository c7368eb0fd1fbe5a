// The metadata XML of an export: the recording's file properties, docket definition, fixed
// notes, file notes and bookmarks in the recording's own chunk vocabulary, with the frame
// sizes of the exported video streams, the duration, the editing version and the
// recording's start time. The MP4 export stores it in its metadata box and the web playback
// folder in its script, so it is published: private notes and the operator's login and
// machine names are left out.
#pragma once
#include "HvkDock.h"
#include "HvkFNote.h"
#include "HvkFixNota.h"
#include "HvkMeta.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMessError;
class CWorkBook;

namespace Exp {

// The record of the produced media the export keeps while it writes a file.
struct _ExpMetaData {
    std::string strFile;
    int32_t nFileVersion = 0;        // the recording's, major x 100 + minor
    int32_t nEditVersion = 0;        // of the bookmark set
    int32_t nVideoMask = -1;         // exported streams, -1 all
    std::vector<int32_t> frameSizes; // per exported stream: width low 16 bits, height high
    uint32_t nDuration = 0;          // whole seconds
};

} // namespace Exp

class CExpMetaXml {
public:
    // err null: a private error object.
    explicit CExpMetaXml(CMessError* err);
    ~CExpMetaXml();
    CExpMetaXml(const CExpMetaXml&) = delete;
    CExpMetaXml& operator=(const CExpMetaXml&) = delete;

    // Nothing without a bookmark model; owns: the builder deletes the model at its end.
    void SetData(CWorkBook* book, const HvkFileProps& props, const structHvkFNote& notes, const CHvkDock& dock,
        const structHvkFixNota& fixed, bool owns);
    // The document as UTF-8 text into out; false (out unchanged, the error recorded) on failure.
    bool BuildText(std::string* out, const Exp::_ExpMetaData* rec);
    bool Build(std::string* out, CWorkBook* book, const HvkFileProps& props, const structHvkFNote& notes,
        const CHvkDock& dock, const structHvkFixNota& fixed, const Exp::_ExpMetaData* rec);

private:
    std::unique_ptr<CMessError> m_ownErr;
    CMessError* m_err;
    bool m_ownsBook = false;
    CWorkBook* m_book = nullptr;
    HvkFileProps m_props;
    structHvkFNote m_notes;
    CHvkDock m_dock;
    structHvkFixNota m_fixed;
};
