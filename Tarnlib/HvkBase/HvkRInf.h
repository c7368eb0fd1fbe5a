// The recording information chunk "rinf": the subfolder and, per recording session, its times,
// data-stream range, input channels and mirror and split settings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CHvkBase;
class COneErrInfo;

struct HvkRInfChan {
    int32_t nNumb = 0;   // "NUMBCH"
    int32_t nType = 0;   // "TYPEDV"
    std::string strName; // "NAMEDV"
    int32_t nLine = 0;   // "LINEDV"
    int32_t nSynch = 0;  // "SYNCH"
    std::string strExt;  // "EXTDATA"
    void Reset() { *this = HvkRInfChan(); }
    void Copy(const HvkRInfChan& o) { *this = o; }
    bool operator==(const HvkRInfChan&) const = default;
};

struct HvkRInfSplit {
    int32_t nNumb = 0;   // "SNUMB"
    std::string strFold; // "SFOLD"; in use when not empty
    void Copy(const HvkRInfSplit& o) { *this = o; }
    bool operator==(const HvkRInfSplit&) const = default;
};

struct HvkRInfMirr {
    int32_t nMode = 0;      // "MMODE"
    int32_t nDstType = 0;   // "MDSTTYPE"
    std::string strFile;    // "MFILE"; in use when not empty
    std::string strSubFold; // "MSUBFOLD"
    void Reset() { *this = HvkRInfMirr(); }
    bool operator==(const HvkRInfMirr&) const = default;
};

struct HvkRInfSess {
    uint64_t ftStart = 0;
    uint64_t ftStop = 0;
    int64_t nPosBgn = 0;
    int64_t nPosEnd = 0;
    int32_t nCtrlSum = 0;
    std::vector<HvkRInfChan> audio;
    std::vector<HvkRInfChan> video;
    HvkRInfSplit split;
    HvkRInfMirr mirr;
    void Reset() { *this = HvkRInfSess(); }
    void Copy(const HvkRInfSess& o) { *this = o; }
    bool operator==(const HvkRInfSess&) const = default;
};

struct structHvkRInf {
    std::string strSubFold; // "ISUBFOLD"
    std::vector<HvkRInfSess> sessions;
    void Reset()
    {
        strSubFold.clear();
        sessions.clear();
    }
    void Copy(const structHvkRInf& o) { *this = o; }
    bool IsEmpty() const { return strSubFold.empty() && sessions.empty(); }
    bool operator==(const structHvkRInf&) const = default;
};

class CHvkRInf {
public:
    explicit CHvkRInf(CHvkBase* pOwner = nullptr) : m_pOwner(pOwner) { }
    void Clear() { m_rinf.Reset(); }
    void Get(structHvkRInf* pOut) const
    {
        if (pOut)
            pOut->Copy(m_rinf);
    }
    void Set(const structHvkRInf& in) { m_rinf.Copy(in); }
    const structHvkRInf& Data() const { return m_rinf; }

    bool ReadChunk(const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    // No session and no subfolder: success and no chunk (out empty).
    static bool WriteChunk(uint32_t version, const structHvkRInf& rec, std::vector<uint8_t>& out, COneErrInfo* pErr);

    CHvkBase* m_pOwner;
    structHvkRInf m_rinf;
};
