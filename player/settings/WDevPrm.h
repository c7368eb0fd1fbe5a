// One playback- or recording-device choice: the wave device and the mixer that goes with it,
// and the number of the stored entry it came from.
#pragma once
#include <memory>
#include <string>

class CRegValue;
class IWaveDevList;
class IMixerDevList;

class CWDevPrm {
public:
    CWDevPrm() = default;
    void Reset() { *this = CWDevPrm(); }
    void Copy(const CWDevPrm& other) { *this = other; }
    // Names compare case-sensitively; with withScheme the scheme ids too. False for none.
    bool IsEqual(const CWDevPrm* other, bool withScheme) const;
    bool IsMDevUsed() const { return m_useMDev != 0 && m_mDevId != -1; }
    // A loaded entry against a query: query fields that are -1 or empty match anything; the
    // mixer fields play no role.
    bool Matches(const CWDevPrm& query) const;
    // The entry as a key value named by the scheme id.
    std::unique_ptr<CRegValue> ToRegValue() const;
    // Resets, then loads the entry, looking the ids up again by name in the given lists.
    void FromRegValue(const CRegValue* entry, const IWaveDevList* waves, const IMixerDevList* mixers);
    std::string Text() const;

    int m_schemeId = -1;
    std::string m_wDevName;
    int m_wDevId = -1;
    std::string m_mDevName;
    int m_mDevId = -1;
    int m_useMDev = 0;
};

// A decimal number from the leading digits (blanks and a sign allowed), 0 when there are none.
int LeadingInt(const char* text);
