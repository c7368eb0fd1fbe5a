/*
 * Builds one XML tree with the sections meta, dknota, fxnota, info, mark, Videos and other, and
 * returns it as text. SetData keeps copies of the properties, notes, docket and fixed notes plus a
 * pointer to the bookmark model; BuildText hands them to Build, which also accepts a caller's own
 * data. The data objects write their own sections, and unpublished elements are deleted from the
 * tree after they have been written. Failures inside Build are recorded in m_err, the caller's
 * object or a private one.
 */
#include "ExpMetaXml.h"

#include "MessError.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "TimeText.h"
#include "WorkBook.h"
#include "XMLBase.h"

namespace {

// Elements of the recording's own chunks that an export never publishes: the operator's login,
// the registered user's name and the machine.
const char* const kUnpublishedMeta[] = {"USERLOG", "USERREG", "MACHINE"};
constexpr const char* kUnpublishedMark = "PRIVNOTE";

// Repeats the deletion until DeleteElement finds nothing more, because an element name can occur
// several times under one parent.
void DeleteAll(mxml_node_t* parent, const char* name)
{
    while (XMLBase::DeleteElement(parent, name)) { }
}

} // namespace

CExpMetaXml::CExpMetaXml(CMessError* err) : m_err(err)
{
    if (!m_err) {
        m_ownErr = std::make_unique<CMessError>();
        m_err = m_ownErr.get();
    }
}

CExpMetaXml::~CExpMetaXml()
{
    if (m_ownsBook)
        delete m_book;
}

void CExpMetaXml::SetData(CWorkBook* book, const HvkFileProps& props, const structHvkFNote& notes, const CHvkDock& dock,
    const structHvkFixNota& fixed, bool owns)
{
    if (!book)
        return;
    // Setting the same model again must not delete it; in that case just the ownership flag
    // changes.
    if (m_ownsBook && m_book != book)
        delete m_book;
    m_book = book, m_ownsBook = owns;
    m_props.Copy(props);
    m_notes.Copy(notes);
    dock.CopyTo(&m_dock);
    m_fixed = fixed;
}

bool CExpMetaXml::BuildText(std::string* out, const Exp::_ExpMetaData* rec)
{
    return Build(out, m_book, m_props, m_notes, m_dock, m_fixed, rec);
}

bool CExpMetaXml::Build(std::string* out, CWorkBook* book, const HvkFileProps& props, const structHvkFNote& notes,
    const CHvkDock& dock, const structHvkFixNota& fixed, const Exp::_ExpMetaData* rec)
{
    if (!out || !book || !rec)
        return false;
    // Keeps an error that a deeper call has already recorded; code 9 is set when there is none.
    auto fail = [&](const char* site) {
        if (!m_err->IsError())
            m_err->SetError(site, 9);
        return false;
    };
    auto takeOver = [&](const char* site, COneErrInfo& e) {
        m_err->SetFromOneErr(site, &e);
        return false;
    };
    const uint32_t version = uint32_t(rec->nFileVersion);
    XMLBase xml;
    if (!xml.Create("Root"))
        return fail("HIIF7CSZA6KOM79");
    mxml_node_t* root = xml.GetRoot();
    COneErrInfo e;
    mxml_node_t* mt = xml.AddElement(xml.AddElement(root, "meta"), "mt");
    if (!mt)
        return fail("HIIF7CSZA6KOM79");
    if (!props.BuildItem(version, xml, mt, &e))
        return takeOver("DFR5XLM5CG30136", e);
    // Has to follow BuildItem, which fills mt.
    for (const char* name : kUnpublishedMeta)
        DeleteAll(mt, name);
    mxml_node_t* dk = xml.AddElement(root, "dknota");
    if (!dk)
        return fail("HIIF7CSZA6KOM79");
    if (!dock.WriteXml(2, xml, dk, &e))
        return takeOver("Z723R8X0GYJLDG8", e);
    mxml_node_t* fx = xml.AddElement(root, "fxnota");
    if (!fx)
        return fail("HIIF7CSZA6KOM79");
    if (!CHvkFixNota::WriteXml(fixed, 1, xml, fx, &e))
        return takeOver("CNJPSTA6H622F3G", e);
    mxml_node_t* fl = xml.AddElement(xml.AddElement(root, "info"), "fl");
    if (!fl)
        return fail("HIIF7CSZA6KOM79");
    if (!notes.WriteXml(version, xml, fl, &e))
        return takeOver("9HEKM5KZ3WFMOFR", e);
    mxml_node_t* mark = xml.AddElement(root, "mark");
    if (!mark)
        return fail("HIIF7CSZA6KOM79");
    BookTime start = 0;
    // Errors go straight into m_err here, so a failure just adds its place. The call also fills
    // start, which becomes the Lcl text below.
    if (!book->GetExpXml(xml, mark, &start, m_err, false)) {
        m_err->AddPoint("0QLWKBXAEDYHRRF");
        return false;
    }
    for (mxml_node_t* bm = XMLBase::GetFirstChild(mark); bm; bm = XMLBase::GetNextSibling(mark, bm))
        DeleteAll(bm, kUnpublishedMark);
    mxml_node_t* videos = xml.AddElement(root, "Videos");
    if (!videos)
        return fail("HIIF7CSZA6KOM79");
    // A size of 0x04380780 gives Wi 0x0780 = 1920 and He 0x0438 = 1080. The mask after the shift
    // removes the sign bits of a negative value.
    for (int32_t size : rec->frameSizes) {
        mxml_node_t* v = xml.AddElement(videos, "VStrms");
        if (!v || !XMLBase::SetAttrInt(v, "Wi", size & 0xFFFF) || !XMLBase::SetAttrInt(v, "He", (size >> 16) & 0xFFFF))
            return fail("HIIF7CSZA6KOM79");
    }
    // A bookmark set with editing version 0 is published as version 1.
    mxml_node_t* other = xml.AddElement(root, "other");
    if (!other || !XMLBase::SetAttrInt(other, "Dur", int32_t(rec->nDuration))
        || !XMLBase::SetAttrInt(other, "EditingVer", std::max(rec->nEditVersion, 1)))
        return fail("HIIF7CSZA6KOM79");
    // The start time's calendar fields as stored (no zone is applied).
    FileTimeFields f;
    FileTimeToFields(start, f);
    const std::string lcl
        = FormatStr("%04d.%02d.%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    if (!xml.AddText(other, "Lcl", lcl))
        return fail("HIIF7CSZA6KOM79");
    // out is assigned after the last step that can fail, which keeps it unchanged on failure.
    const char* text = xml.SaveToText(false);
    if (!text) {
        m_err->SetError("4AFV0F5DBQYQCAO", 9);
        return false;
    }
    *out = text;
    return true;
}
