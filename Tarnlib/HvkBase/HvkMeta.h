// The metadata record of a recording: audio description, video stream descriptions, crypt
// description and file properties, with the "meta" chunk from 21.00 and the smaller "mt"
// document of older files. The binary "wfmt", "chnl", "crpt" and "vdeo" chunks of older files
// are read and written by CHvkBase (HvkLegacy.cpp), since they go by the file's chunk table.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "HvkXml.h"

class CHvkBase;
class CHvkDock;
class CHvkFixNota;
class COneErrInfo;

struct HvkChnlDesc {
    std::string strName;
    std::string strDesc;
    void Reset() { strName.clear(), strDesc.clear(); }
    void Copy(const HvkChnlDesc& o) { *this = o; }
    bool operator==(const HvkChnlDesc&) const = default;
};

struct HvkAudioDesc {
    std::vector<uint8_t> wfmt; // WAVEFORMATEX with any extra bytes
    std::string strFmtName;
    uint32_t dwChnlMask = 0;
    uint32_t nChnlCount = 0;        // bits set in the mask
    std::vector<HvkChnlDesc> chnls; // one per set bit

    void Reset();
    void Copy(const HvkAudioDesc& o);
    // Recomputes the channel count from the mask and cuts or pads the list to it.
    void FixChannels();
    bool operator==(const HvkAudioDesc&) const = default;
};

struct HvkVideoStrm {
    int32_t nResX = 0;        // "RESX"
    int32_t nResY = 0;        // "RESY"
    uint32_t dwFourCC = 0;    // "FOURCC"
    int32_t nBits = 0;        // "BITS"
    int32_t nQual = 0;        // "QUAL"
    int32_t nRate = 0;        // "RATE"
    uint8_t bVptc = 0;        // "VPTC"
    std::vector<uint8_t> bmi; // BITMAPINFOHEADER and any further bytes ("BMIDATA")
    std::string strCodec;     // "CODEC"
    std::string strDrvFile;   // "DRVFILE"
    std::string strVerFile;   // "VERFILE"
    std::string strVerProd;   // "VERPROD"

    HvkVideoStrm() = default;
    void Reset() { *this = HvkVideoStrm(); }
    void Copy(const HvkVideoStrm& o) { *this = o; }

    static bool ParseItem(XMLBase& xml, XMLNode item, HvkVideoStrm& out, COneErrInfo* pErr);
    bool BuildItem(XMLBase& xml, XMLNode item, COneErrInfo* pErr) const;
    bool operator==(const HvkVideoStrm&) const = default;
};

struct HvkVideoStrmList {
    std::vector<HvkVideoStrm> items;
    void Clear() { items.clear(); }
    void Copy(const HvkVideoStrmList& o) { items = o.items; }
    bool operator==(const HvkVideoStrmList&) const = default;
};

// The password-protection block, opaque to the format code.
struct HvkCryptInfo {
    static constexpr size_t kSize = 258;
    static constexpr size_t kBlock = 64;
    // Offsets of the parts.
    static constexpr size_t kHaveRec = 0, kHaveOve = 1, kCheckRec = 2, kCheckOve = 66, kPassRec = 130, kPassOve = 194;
    std::array<uint8_t, kSize> bytes {};
    void Reset() { bytes.fill(0); }
    void Copy(const HvkCryptInfo& o) { bytes = o.bytes; }
    bool operator==(const HvkCryptInfo&) const = default;
};

struct HvkFileProps {
    std::string strNameApp; // "NAMEAPP"
    std::string strUserLog; // "USERLOG"
    std::string strFileId;  // "FILEID"
    std::string strTimeCr;  // "TIMECR"
    std::string strMachine; // "MACHINE"
    std::string strUserReg; // "USERREG", enciphered in the file
    int32_t nVerApp = 0;    // "VERAPP"
    int32_t nBuildApp = 0;  // "BUILDAPP"
    int32_t nCntExp = 0;    // "CNTEXP"

    HvkFileProps() = default;
    void Reset() { *this = HvkFileProps(); }
    void Copy(const HvkFileProps& o) { *this = o; }
    bool BuildItem(uint32_t version, XMLBase& xml, XMLNode prop, COneErrInfo* pErr) const;
    bool operator==(const HvkFileProps&) const = default;
};

// The key text that enciphers the registered user name (a build setting).
const char* HvkUserRegKey();

class CHvkMeta {
public:
    explicit CHvkMeta(CHvkBase* pOwner = nullptr) : m_pOwner(pOwner) { }

    void Reset();
    void Copy(const CHvkMeta& o);
    void Get(HvkAudioDesc* pOut) const
    {
        if (pOut)
            pOut->Copy(m_audio);
    }
    void Set(const HvkAudioDesc& in) { m_audio.Copy(in); }
    void GetVideoStrms(HvkVideoStrmList* pOut) const
    {
        if (pOut)
            pOut->Copy(m_video);
    }
    void SetVideoStrms(const HvkVideoStrmList& in) { m_video.Copy(in); }
    void GetCrypt(HvkCryptInfo* pOut) const
    {
        if (pOut)
            pOut->Copy(m_crypt);
    }
    void SetCrypt(const HvkCryptInfo& in) { m_crypt.Copy(in); }
    void GetProps(HvkFileProps* pOut) const
    {
        if (pOut)
            pOut->Copy(m_props);
    }
    void SetProps(const HvkFileProps& in) { m_props.Copy(in); }

    // A whole "meta" chunk (framing included) of a file of the owner's version.
    bool ReadChunk(const uint8_t* chunk, size_t size, CHvkDock* pDock, CHvkFixNota* pFix, COneErrInfo* pErr);
    // The same for an explicit version (readers without an owner).
    bool ReadChunkV(
        uint32_t version, const uint8_t* chunk, size_t size, CHvkDock* pDock, CHvkFixNota* pFix, COneErrInfo* pErr);
    bool ReadMtChunk(uint32_t version, const uint8_t* chunk, size_t size, CHvkDock* pDock, COneErrInfo* pErr);

    // The "meta" chunk of a file from 21.00.
    bool WriteChunk(uint32_t version, const CHvkDock& dock, const CHvkFixNota& fix, int dockFormat,
        std::vector<uint8_t>& out, COneErrInfo* pErr) const;
    // The "meta" chunk of a file below 21.00.
    static bool WriteMtChunk(
        uint32_t version, const CHvkMeta& rec, const CHvkDock& dock, std::vector<uint8_t>& out, COneErrInfo* pErr);

    CHvkBase* m_pOwner;
    HvkAudioDesc m_audio;
    HvkVideoStrmList m_video;
    HvkCryptInfo m_crypt;
    HvkFileProps m_props;
};
