// A recording as the property handler reads it: the light reader opened over a stream of the
// desktop host, with the bookmark model holding only what the properties use (the start and
// stop events of kinds 1 and 3, dockets and data references), the metadata model and, from
// format 3.00 on, the position-table model. Used by one thread at a time.
#pragma once
#include "FileIStream.h"
#include "HvkShellApi.h"
#include "WorkFileLite.h"
#include "WorkMeta.h"
#include "WorkTabl.h"

#include <memory>

class CMessError;

class CWorkProps : public CWorkFileLite {
public:
    // The item kinds the handler loads (DocketKindMask): kinds 1, 3, 5, 6 and 7.
    static constexpr uint32_t kKindMask = 230;

    explicit CWorkProps(CMessError* err);
    ~CWorkProps();

    // Reads the recording through an adapter over the stream and fills the models; false
    // with the error recorded (the two lines of a file that cannot be opened, "<stream>",
    // when the reader gave no text of its own) and the reader closed.
    bool OpenWStream(IStream* stream);
    void CloseWStream();

    CWorkTabl& Tabl() { return m_tablModel; }
    CWorkMeta& MetaModel() { return m_metaModel; }

private:
    void AnalyseWFile();

    CMessError* m_pErr;
    std::unique_ptr<CFileIStream> m_stream;
    CWorkTabl m_tablModel;
    CWorkMeta m_metaModel;
};
