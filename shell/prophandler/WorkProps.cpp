/*
 * Opens a recording through an adapter over the stream, fills the bookmark, table and metadata
 * models, then sorts the items. A failed open and the destructor share one closing path.
 */
#include "WorkProps.h"

#include "HvkTabl.h"
#include "MessError.h"
#include "ShellLog.h"

CWorkProps::CWorkProps(CMessError* err)
    : CWorkFileLite(err), m_pErr(err ? err : &g_MessErr), m_tablModel(err), m_metaModel(err)
{ }

CWorkProps::~CWorkProps()
{
    // Members are destroyed before the base class, so the reader is closed here, while the adapter
    // it was given still exists.
    CloseWStream();
}

bool CWorkProps::OpenWStream(IStream* stream)
{
    CShellLog::Library().Write("CWorkProps::OpenWStream>>");
    m_stream = std::make_unique<CFileIStream>();
    m_stream->Attach(stream);
    if (OpenFile(m_stream.get())) {
        AnalyseWFile();
        Book().SortItems();
        CShellLog::Library().Write("CWorkProps::OpenWStream<< (OK)");
        return true;
    }
    m_pErr->AddPoint("ZO9K9TKKUZ6X3GE");
    SetCannotOpenText(m_pErr, "<stream>");
    CloseWStream();
    CShellLog::Library().Write("CWorkProps::OpenWStream<< (ERROR)");
    return false;
}

void CWorkProps::CloseWStream()
{
    m_tablModel.CopyFrom(nullptr, nullptr);
    m_metaModel = CWorkMeta(m_pErr);
    Close();
    // The adapter goes last, because the reader was handed a bare pointer to it.
    m_stream.reset();
}

void CWorkProps::AnalyseWFile()
{
    CShellLog::Library().Write("CWorkProp::AnalyseWFile>> (" + m_stream->GetFilePath() + ")");
    FillModels(kKindMask);
    if (GetVersion() > 299)
        m_tablModel.LoadTabl(GetTabl());
    m_metaModel.LoadMeta(GetMeta());
}
