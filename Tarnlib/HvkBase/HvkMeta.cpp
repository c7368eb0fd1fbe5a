#include "HvkMeta.h"

#include "CryptData.h"
#include "HvkBase.h"
#include "HvkChunk.h"
#include "HvkDock.h"
#include "HvkErr.h"
#include "HvkFixNota.h"
#include "STLHelper.h"
#include "CodePage.h"

#include <bit>
#include <cstring>

#ifndef HVK_USERREG_KEY
#define HVK_USERREG_KEY "Q7WXK2PLMT4RZV9NBD3HFJ6GYS8CUEA5QWZRTX7LKM2PNV4BHD9GFJ3SYC6UEA8TQ"
#endif

namespace {

constexpr char kDockMarker[] = "##DKNOTA##";
constexpr size_t kDockMarkerLen = sizeof kDockMarker - 1;

const char* const kTitles0[6] = {"TDOCKNO", "TJUDGE", "TPLAINATT", "TPLAINMAN", "TDEFENATT", "TDEFENMAN"};
const char* const kTitles1[6] = {"TCASENO", "TOFFICER", "TSUBJECT", "TOCCURRE", "TINCIDAT", "TLEGALREP"};

std::vector<uint8_t> Crypt(const std::string& bytes)
{
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    if (!out.empty())
        CryptData_CryptOnceInPlace(std::string_view(HvkUserRegKey()), out.data(), int32_t(out.size()));
    return out;
}

std::string Decrypt(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> tmp(bytes);
    if (!tmp.empty())
        CryptData_CryptOnceInPlace(std::string_view(HvkUserRegKey()), tmp.data(), int32_t(tmp.size()));
    return std::string(tmp.begin(), tmp.end());
}

bool AddText(XMLBase& xml, XMLNode parent, const char* name, const std::string& text)
{
    return xml.AddText(parent, name, std::string_view(text));
}

} // namespace

const char* HvkUserRegKey()
{
    return HVK_USERREG_KEY;
}

void HvkAudioDesc::Reset()
{
    wfmt.clear();
    strFmtName.clear();
    dwChnlMask = 0;
    nChnlCount = 0;
    chnls.clear();
}

void HvkAudioDesc::Copy(const HvkAudioDesc& o)
{
    if (&o != this)
        *this = o;
    FixChannels();
}

void HvkAudioDesc::FixChannels()
{
    nChnlCount = uint32_t(std::popcount(dwChnlMask));
    chnls.resize(nChnlCount);
}

void CHvkMeta::Reset()
{
    m_audio.Reset();
    m_video.Clear();
    m_crypt.Reset();
    m_props.Reset();
}

void CHvkMeta::Copy(const CHvkMeta& o)
{
    if (&o == this)
        return;
    Reset();
    m_audio.Copy(o.m_audio);
    m_video.Copy(o.m_video);
    m_crypt.Copy(o.m_crypt);
    m_props.Copy(o.m_props);
}

bool HvkVideoStrm::ParseItem(XMLBase& xml, XMLNode item, HvkVideoStrm& out, COneErrInfo* pErr)
{
    out.Reset();
    int32_t fourcc = 0, vptc = 0;
    if (!item || !HvkXmlAttr(item, "RESX", out.nResX) || !HvkXmlAttr(item, "RESY", out.nResY)
        || !HvkXmlAttr(item, "FOURCC", fourcc) || !HvkXmlAttr(item, "BITS", out.nBits)
        || !HvkXmlAttr(item, "QUAL", out.nQual) || !HvkXmlAttr(item, "RATE", out.nRate)) {
        HvkErrGeneric(pErr, "RCO5H8SG2ENYKFK", HvkErrChunk);
        return false;
    }
    out.dwFourCC = uint32_t(fourcc);
    if (HvkXmlAttr(item, "VPTC", vptc))
        out.bVptc = vptc ? 1 : 0;
    if (!xml.GetBinary(item, "BMIDATA", out.bmi) || out.bmi.empty()) {
        HvkErrGeneric(pErr, "0N8M3MBV4OZUEP0", HvkErrChunk);
        return false;
    }
    out.strCodec = HvkXmlText(xml, item, "CODEC");
    out.strDrvFile = HvkXmlText(xml, item, "DRVFILE");
    out.strVerFile = HvkXmlText(xml, item, "VERFILE");
    out.strVerProd = HvkXmlText(xml, item, "VERPROD");
    return true;
}

bool HvkVideoStrm::BuildItem(XMLBase& xml, XMLNode item, COneErrInfo* pErr) const
{
    if (!item || !XMLBase::SetAttrInt(item, "RESX", nResX) || !XMLBase::SetAttrInt(item, "RESY", nResY)
        || !XMLBase::SetAttrInt(item, "FOURCC", int32_t(dwFourCC)) || !XMLBase::SetAttrInt(item, "BITS", nBits)
        || !XMLBase::SetAttrInt(item, "QUAL", nQual) || !XMLBase::SetAttrInt(item, "RATE", nRate)
        || !XMLBase::SetAttrInt(item, "VPTC", bVptc ? 1 : 0) || !xml.AddBinary(item, "BMIDATA", bmi.data(), bmi.size())
        || !AddText(xml, item, "CODEC", strCodec) || !AddText(xml, item, "DRVFILE", strDrvFile)
        || !AddText(xml, item, "VERFILE", strVerFile) || !AddText(xml, item, "VERPROD", strVerProd)) {
        HvkErrGeneric(pErr, "MQ2VEICATLS64P7", HvkErrChunk);
        return false;
    }
    return true;
}

bool HvkFileProps::BuildItem(uint32_t, XMLBase& xml, XMLNode prop, COneErrInfo* pErr) const
{
    bool ok = prop && XMLBase::SetAttrInt(prop, "VERAPP", nVerApp) && XMLBase::SetAttrInt(prop, "BUILDAPP", nBuildApp)
        && XMLBase::SetAttrInt(prop, "CNTEXP", nCntExp) && AddText(xml, prop, "NAMEAPP", strNameApp)
        && AddText(xml, prop, "USERLOG", strUserLog);
    if (ok && !strUserReg.empty()) {
        std::vector<uint8_t> reg = Crypt(strUserReg);
        ok = xml.AddBinary(prop, "USERREG", reg.data(), reg.size());
    }
    ok = ok && AddText(xml, prop, "FILEID", strFileId) && AddText(xml, prop, "TIMECR", strTimeCr)
        && AddText(xml, prop, "MACHINE", strMachine);
    if (!ok)
        HvkErrGeneric(pErr, "FXHX0UE7ELBA5SR", HvkErrChunk);
    return ok;
}

bool CHvkMeta::ReadChunk(const uint8_t* chunk, size_t size, CHvkDock* pDock, CHvkFixNota* pFix, COneErrInfo* pErr)
{
    return ReadChunkV(m_pOwner ? m_pOwner->GetVersion() : kHvkV2100, chunk, size, pDock, pFix, pErr);
}

bool CHvkMeta::ReadChunkV(
    uint32_t version, const uint8_t* chunk, size_t size, CHvkDock* pDock, CHvkFixNota* pFix, COneErrInfo* pErr)
{
    if (version < kHvkV2100)
        return ReadMtChunk(version, chunk, size, pDock, pErr);
    Reset();
    XMLBase xml;
    if (!chunk || size <= kHvkChunkFrameSize) {
        HvkErrSet(pErr, "XIZ5F18NJ0NXDSX", HvkErrNotRecording, "size=" + std::to_string(size));
        return false;
    }
    if (!xml.LoadFromData(chunk + kHvkChunkHeadSize, size - kHvkChunkFrameSize)) {
        HvkErrSet(pErr, "LPIXIA20846R2WS", HvkErrNotRecording);
        return false;
    }
    auto fail = [&](const char* site, const char* what) {
        HvkErrGeneric(pErr, site, HvkErrNotRecording, std::string("missing=") + what);
        return false;
    };
    XMLNode meta = XMLBase::FindElement(xml.GetRoot(), "META");
    if (!meta)
        return fail("VYLV74AFDH4YRCQ", "META");
    XMLNode audio = XMLBase::FindElement(meta, "AUDIO");
    if (!audio)
        return fail("K5LBWLODIRB8GAX", "AUDIO");
    m_audio.strFmtName = HvkXmlText(xml, audio, "FMTNAME");
    if (!xml.GetBinary(audio, "FMTDATA", m_audio.wfmt) || m_audio.wfmt.empty())
        return fail("C8IU38PVUERYDW8", "FMTDATA");
    int32_t mask = 0;
    if (!HvkXmlAttr(audio, "USECHNL", mask) || mask == 0)
        return fail("D9C6QOE3QKWWVPF", "USECHNL");
    m_audio.dwChnlMask = uint32_t(mask);
    if (XMLNode list = XMLBase::FindElement(audio, "LISTCHNL")) {
        HvkXmlForEachElement(list, [&](XMLNode item) {
            // Entries beyond the mask's channels are dropped below; stop collecting them early.
            if (m_audio.chnls.size() < 32)
                m_audio.chnls.push_back({HvkXmlText(xml, item, "CHNAME"), HvkXmlText(xml, item, "CHDESC")});
            return true;
        });
    }
    m_audio.FixChannels();
    if (XMLNode video = XMLBase::FindElement(meta, "VIDEO")) {
        if (XMLNode list = XMLBase::FindElement(video, "LISTSTRM")) {
            bool ok = HvkXmlForEachElement(list, [&](XMLNode item) {
                HvkVideoStrm s;
                if (!HvkVideoStrm::ParseItem(xml, item, s, pErr))
                    return false;
                m_video.items.push_back(std::move(s));
                return true;
            });
            if (!ok) {
                HvkErrPoint(pErr, "KOR6Z47YETOB6JG");
                return false;
            }
        }
    }
    if (XMLNode prop = XMLBase::FindElement(meta, "PROP")) {
        m_props.strNameApp = HvkXmlText(xml, prop, "NAMEAPP");
        m_props.strUserLog = HvkXmlText(xml, prop, "USERLOG");
        m_props.strFileId = HvkXmlText(xml, prop, "FILEID");
        m_props.strTimeCr = HvkXmlText(xml, prop, "TIMECR");
        m_props.strMachine = HvkXmlText(xml, prop, "MACHINE");
        HvkXmlAttr(prop, "VERAPP", m_props.nVerApp);
        HvkXmlAttr(prop, "BUILDAPP", m_props.nBuildApp);
        HvkXmlAttr(prop, "CNTEXP", m_props.nCntExp);
        std::vector<uint8_t> reg;
        if (xml.GetBinary(prop, "USERREG", reg)) {
            std::string name = Decrypt(reg);
            // Texts stay valid UTF-8 in memory whatever the file holds.
            m_props.strUserReg = hvk::platform::IsValidUtf8(name) ? name : Cp1252ToUtf8OrEmpty(name);
        }
    }
    XMLNode dockNode = XMLBase::FindElement(meta, "DOCKNOTA");
    if (!dockNode)
        return fail("23V042847VOPTCY", "DOCKNOTA");
    CHvkDock localDock;
    if (!(pDock ? pDock : &localDock)->FromXmlNode(xml, dockNode, pErr)) {
        HvkErrPoint(pErr, "QAG76BORNHT6369");
        return false;
    }
    if (XMLNode fix = XMLBase::FindElement(meta, "FIXNOTA")) {
        CHvkFixNota localFix;
        if (!(pFix ? pFix : &localFix)->ReadXml(xml, fix, pErr)) {
            HvkErrPoint(pErr, "8652CL114NAG07Q");
            return false;
        }
    }
    XMLNode crypt = XMLBase::FindElement(meta, "CRYPT");
    if (!crypt)
        return fail("KGWMW6S5FAT4786", "CRYPT");
    int32_t v = 0;
    if (HvkXmlAttr(crypt, "HAVEREC", v))
        m_crypt.bytes[HvkCryptInfo::kHaveRec] = uint8_t(v);
    if (HvkXmlAttr(crypt, "HAVEOVE", v))
        m_crypt.bytes[HvkCryptInfo::kHaveOve] = uint8_t(v);
    static const struct {
        const char* name;
        size_t at;
    } kBlocks[] = {{"CHECKREC", HvkCryptInfo::kCheckRec}, {"CHECKOVE", HvkCryptInfo::kCheckOve},
        {"PASSREC", HvkCryptInfo::kPassRec}, {"PASSOVE", HvkCryptInfo::kPassOve}};
    for (const auto& b : kBlocks) {
        std::vector<uint8_t> bytes;
        if (!xml.GetBinary(crypt, b.name, bytes) || bytes.size() != HvkCryptInfo::kBlock)
            return fail("OM6653KBZ5M2ZS2", b.name);
        std::memcpy(m_crypt.bytes.data() + b.at, bytes.data(), HvkCryptInfo::kBlock);
    }
    return true;
}

bool CHvkMeta::ReadMtChunk(uint32_t version, const uint8_t* chunk, size_t size, CHvkDock* pDock, COneErrInfo* pErr)
{
    if (!chunk || size < kHvkChunkFrameSize) {
        HvkErrSet(pErr, "0PKZD25HZVXKLIB", HvkErrNotRecording, "size=" + std::to_string(size));
        return false;
    }
    const char* body = reinterpret_cast<const char*>(chunk + kHvkChunkHeadSize);
    const size_t bodyLen = size - kHvkChunkFrameSize;
    size_t xmlLen = bodyLen;
    if (version >= 1800) {
        std::string_view sv(body, bodyLen);
        size_t h = sv.find(kDockMarker);
        if (h != std::string_view::npos) {
            const size_t dockLen = bodyLen - h - kDockMarkerLen;
            if (dockLen > 1) {
                CHvkDock localDock;
                if (!(pDock ? pDock : &localDock)->FromXmlText(body + h + kDockMarkerLen, dockLen, pErr)) {
                    HvkErrPoint(pErr, "519SFYXWQKXSW9K");
                    return false;
                }
            }
            // The marker is left behind the root element, where the parser ignores it.
            xmlLen = h;
        }
    }
    XMLBase xml;
    if (!xml.LoadFromData(body, xmlLen)) {
        HvkErrSet(pErr, "Z1W3FNKEEKQFIDI", HvkErrNotRecording);
        return false;
    }
    XMLNode mt = XMLBase::FindElement(xml.GetRoot(), "mt");
    if (!mt) {
        HvkErrGeneric(pErr, "Q44U7AGZGGU4IG7", HvkErrChunk);
        return false;
    }
    // Writers have stored the format name as "FMTNAME", old readers looked for "WFMTNAME".
    std::string name;
    if (!xml.GetText(mt, "FMTNAME", name))
        name = HvkXmlText(xml, mt, "WFMTNAME");
    m_audio.strFmtName = name;
    m_props.Reset();
    m_props.strNameApp = HvkXmlText(xml, mt, "NAMEAPP");
    m_props.strUserLog = HvkXmlText(xml, mt, "USERLOG");
    m_props.strFileId = HvkXmlText(xml, mt, "FILEID");
    m_props.strTimeCr = HvkXmlText(xml, mt, "TIMECR");
    m_props.strMachine = HvkXmlText(xml, mt, "MACHINE");
    HvkXmlAttr(mt, "VERAPP", m_props.nVerApp);
    HvkXmlAttr(mt, "BUILDAPP", m_props.nBuildApp);
    HvkXmlAttr(mt, "CNTEXP", m_props.nCntExp);
    std::vector<uint8_t> reg;
    if (xml.GetBinary(mt, "USERREG", reg))
        m_props.strUserReg = Cp1252ToUtf8OrEmpty(Decrypt(reg));

    if (version >= 900 && version < 1800 && pDock) {
        for (int kind = 0; kind < 2; ++kind) {
            const char* const* titles = kind == 0 ? kTitles0 : kTitles1;
            CHvkDock d;
            for (int i = 0; i < 6; ++i) {
                std::string t = HvkXmlText(xml, mt, titles[i]);
                if (t.empty())
                    continue;
                CHvkDockFld f;
                f.bUse = 1;
                f.nSlot = i;
                f.strName = t;
                d.m_fields.push_back(std::move(f));
            }
            if (d.m_fields.empty())
                continue;
            d.m_nKind = kind;
            d.m_notes.nUse = 1;
            d.m_notes.strTitle = "Notes";
            pDock->SetFromTemplate(d);
            break;
        }
    }
    return true;
}

bool CHvkMeta::WriteChunk(uint32_t version, const CHvkDock& dock, const CHvkFixNota& fix, int dockFormat,
    std::vector<uint8_t>& out, COneErrInfo* pErr) const
{
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrChunk);
        return false;
    };
    XMLBase xml;
    if (!xml.Create("Root"))
        return fail("3WCZ595U7YAVG5M");
    XMLNode meta = xml.AddElement(xml.GetRoot(), "META");
    XMLNode audio = meta ? xml.AddElement(meta, "AUDIO") : nullptr;
    if (!audio || !XMLBase::SetAttrInt(audio, "USECHNL", int32_t(m_audio.dwChnlMask))
        || !AddText(xml, audio, "FMTNAME", m_audio.strFmtName)
        || !xml.AddBinary(audio, "FMTDATA", m_audio.wfmt.data(), m_audio.wfmt.size()))
        return fail("IKARFRVSUM232G1");
    if (!m_audio.chnls.empty()) {
        XMLNode list = xml.AddElement(audio, "LISTCHNL");
        if (!list)
            return fail("XZVWGV8TL0B9MFL");
        for (const auto& c : m_audio.chnls) {
            XMLNode item = xml.AddElement(list, "ITEM");
            if (!item || (!c.strName.empty() && !AddText(xml, item, "CHNAME", c.strName))
                || (!c.strDesc.empty() && !AddText(xml, item, "CHDESC", c.strDesc)))
                return fail("54NS8FHKIE5W8DV");
        }
    }
    if (!m_video.items.empty()) {
        XMLNode video = xml.AddElement(meta, "VIDEO");
        XMLNode list = video ? xml.AddElement(video, "LISTSTRM") : nullptr;
        if (!list)
            return fail("3EGQYDUPH5844SZ");
        for (const auto& s : m_video.items) {
            XMLNode item = xml.AddElement(list, "ITEM");
            if (!item || !s.BuildItem(xml, item, pErr))
                return fail("P4GW2J03KCCKFGM");
        }
    }
    XMLNode prop = xml.AddElement(meta, "PROP");
    if (!prop || !m_props.BuildItem(version, xml, prop, pErr))
        return fail("POLNA8SRZPCM7LA");
    XMLNode dockNode = xml.AddElement(meta, "DOCKNOTA");
    if (!dockNode || !dock.WriteXml(dockFormat, xml, dockNode, pErr))
        return fail("7H6600U4KR9NUXW");
    if (!fix.m_nota.items.empty()) {
        XMLNode fixNode = xml.AddElement(meta, "FIXNOTA");
        if (!fixNode || !fix.WriteXml(0, xml, fixNode, pErr))
            return fail("WXJ0MT1SWBZANCV");
    }
    XMLNode crypt = xml.AddElement(meta, "CRYPT");
    if (!crypt || !XMLBase::SetAttrInt(crypt, "HAVEREC", m_crypt.bytes[HvkCryptInfo::kHaveRec])
        || !XMLBase::SetAttrInt(crypt, "HAVEOVE", m_crypt.bytes[HvkCryptInfo::kHaveOve]))
        return fail("3VLQA6RIBKL67QV");
    const uint8_t* c = m_crypt.bytes.data();
    if (!xml.AddBinary(crypt, "CHECKREC", c + HvkCryptInfo::kCheckRec, HvkCryptInfo::kBlock)
        || !xml.AddBinary(crypt, "CHECKOVE", c + HvkCryptInfo::kCheckOve, HvkCryptInfo::kBlock)
        || !xml.AddBinary(crypt, "PASSREC", c + HvkCryptInfo::kPassRec, HvkCryptInfo::kBlock)
        || !xml.AddBinary(crypt, "PASSOVE", c + HvkCryptInfo::kPassOve, HvkCryptInfo::kBlock))
        return fail("G5F92LV6LITB7T9");
    const char* text = xml.SaveToText(false);
    if (!text)
        return fail("BVVCTR0VM7JCBW1");
    out = HvkFrameChunk("meta", 0, text, std::strlen(text));
    return true;
}

bool CHvkMeta::WriteMtChunk(
    uint32_t version, const CHvkMeta& rec, const CHvkDock& dock, std::vector<uint8_t>& out, COneErrInfo* pErr)
{
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrChunk);
        return false;
    };
    const HvkFileProps& p = rec.m_props;
    XMLBase xml;
    if (!xml.Create("Root"))
        return fail("YX0361XDAK0P5GB");
    XMLNode mt = xml.AddElement(xml.GetRoot(), "mt");
    if (!mt || !XMLBase::SetAttrInt(mt, "VERAPP", p.nVerApp) || !XMLBase::SetAttrInt(mt, "BUILDAPP", p.nBuildApp)
        || !XMLBase::SetAttrInt(mt, "CNTEXP", p.nCntExp) || !AddText(xml, mt, "NAMEAPP", p.strNameApp)
        || !AddText(xml, mt, "USERLOG", p.strUserLog))
        return fail("84P8ZARPCRU3ZKQ");
    // The old form enciphers the name's windows-1252 bytes.
    std::vector<uint8_t> reg = Crypt(Utf8ToCp1252OrEmpty(p.strUserReg));
    if (!xml.AddBinary(mt, "USERREG", reg.data(), reg.size()) || !AddText(xml, mt, "FILEID", p.strFileId)
        || !AddText(xml, mt, "TIMECR", p.strTimeCr) || !AddText(xml, mt, "MACHINE", p.strMachine)
        || !AddText(xml, mt, "FMTNAME", rec.m_audio.strFmtName))
        return fail("FUHV18CLRGBNOHK");
    if (version >= 900 && version < 1800) {
        const char* const* titles = dock.m_nKind == 0 ? kTitles0 : kTitles1;
        for (size_t i = 0; i < 6 && i < dock.m_fields.size(); ++i)
            if (!AddText(xml, mt, titles[i], dock.m_fields[i].strName))
                return fail("2PH67E662KZXY2Z");
    }
    const char* text = xml.SaveToText(false);
    if (!text)
        return fail("RLUWH5PBBCL1ABF");
    std::string body(text);
    if (version >= 1800) {
        std::string dockText;
        if (!dock.ToXmlText(1, dockText, pErr))
            return fail("AOJIQBJINM04L2W");
        body += kDockMarker;
        body += dockText;
    }
    out = HvkFrameChunk("meta", 0, body.data(), body.size());
    return true;
}
