// The docket definition as the windows, the settings, search and the bookmark model hold it:
// ten fixed slots with default names per docket kind, converted to and from CHvkDock.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "HvkDockVal.h"

class CHvkDock;
class CMessError;

struct CStrPair {
    std::string str1;
    std::string str2;
};

struct CIdStrPair {
    int32_t nId = 0;
    std::string str1;
    std::string str2;
};

struct CHvkDockSlot {
    int32_t nUse = 0;
    int32_t nReq = 0;
    int32_t nIncl = 0;
    int32_t nHist = 0;
    int32_t nDirLvl = 0;
    int32_t nType = 0;
    std::string strName;
    std::string strTemplate;
    std::string strDefault;
    std::vector<std::string> arrFixed;
};

// A slot as exchanged with the windows.
struct CHvkDockFldPrm {
    int32_t nUse = 0;
    int32_t nSlot = 0;
    int32_t nType = 0;
    int32_t nReq = 0;
    int32_t nIncl = 0;
    int32_t nHist = 0;
    int32_t nDirLvl = 0;
    std::string strName;
    std::string strTemplate;
    std::string strDefault;
    std::vector<std::string> arrFixed;

    bool Equals(const CHvkDockFldPrm& o) const;
};

// The per-user string lists of the option store that keep field histories. The option store
// lives above this library, so it hands itself in through this interface.
class IHvkDockHistStore {
public:
    virtual ~IHvkDockHistStore() = default;
    // Number of entries of a string-list option; fills the list when given.
    virtual int GetOptStrList(const char* name, std::vector<std::string>* pList, int most) = 0;
    virtual void AddOptStrMru(const char* name, const std::string& text, int most, bool caseSensitive, bool common) = 0;
    virtual void DeleteOpt(const char* name, bool common) = 0;
};

class CHvkDockDef {
public:
    explicit CHvkDockDef(int baseKind = 0);

    void Reset();
    void SetDefaults();
    void Normalize();
    void Copy(const CHvkDockDef* pOther);

    bool FromXml(const char* text, bool docketOnly, CMessError* pErr);
    bool ToXml(std::string* pOut, CMessError* pErr) const;
    void FromDock(const CHvkDock& dock);
    void ToDock(CHvkDock* pDock) const;

    int GetFields(CHvkDockFldPrm* pItems, CStrPair* pNotes, CStrPair* pLocked, bool usedOnly) const;
    void SetFields(const CHvkDockFldPrm* pItems, int count, const CStrPair* pNotes, const CStrPair* pLocked);

    void UseFieldsWithValues(const CHvkDockVal* pVal);
    void FillValues(CHvkDockVal* pVal) const;

    void SaveHistory(const CHvkDockVal* pVal, IHvkDockHistStore* pStore) const;
    void ClearUnusedHistory(IHvkDockHistStore* pStore) const;
    static void LoadHistory(
        const CHvkDockFldPrm* pItems, int count, std::vector<std::string>* pLists, IHvkDockHistStore* pStore);

    std::string* Dump(std::string* pOut) const;

    // The default name of a slot (0-9) for a docket kind, and the default notes title.
    static std::string DefaultSlotName(int kind, int slot);
    static const char* NotesTitle();
    static const char* DefaultLockedName();

    int32_t m_nBaseKind;
    int32_t m_nKind = 0;
    int32_t m_nCount = 0;
    CHvkDockSlot m_slots[kHvkDockSlots];
    CIdStrPair m_notes;
    CStrPair m_locked;
    uint8_t m_bChanged = 0;
};
