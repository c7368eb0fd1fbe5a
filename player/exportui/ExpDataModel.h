// What an export carries besides its range and format, and the rules of the "Include Data"
// dialog without its widgets: the channel and stream lists with their "All" entries, the
// masks the check marks stand for, and OK's checks. The model edits its own copy of the
// caller's record; the caller takes it back only after OK.
#pragma once
#include "ExpSource.h"

#include <cstdint>
#include <string>
#include <vector>

struct structExpDataPrm {
    int32_t chnlChoosable = 1; // 0: the channel list is off and no channel rule is checked
    int32_t chnlMask = -1;     // bit i: the channel of bit 1 << i; -1 all
    int32_t videoIncl = 0;
    int32_t strmMask = -1; // bit k: video stream k; -1 all
    int32_t strmCount = 0;
    int32_t fileNotes = 0, bookNotes = 0, privNotes = 0, attach = 0;
    int32_t notesAllowed = 0;  // the three notes boxes are used
    int32_t attachAllowed = 0; // the attachments box is used
};

// " (1,3)" of the 1-based numbers of the entries whose bit is in the mask (-1: all), " (all)"
// when every entry is; empty for a single entry or none.
std::string ExpMaskNote(const std::vector<uint32_t>& bits, int32_t mask);
// " with file notes, bookmark notes, private notes and attachments": what of these goes with
// an export, named in words; empty when none does.
std::string ExpIncludeSuffix(bool fileNotes, bool bookNotes, bool privNotes, bool attach);

class CExpDataModel {
public:
    struct Item {
        std::string text;
        int32_t data = -1; // -1 for "All", else the entry's bit
    };

    CExpDataModel(const structExpDataPrm& prm, std::vector<ExpChnl> chnls, uint32_t allChnlMask);

    const std::vector<Item>& ChnlItems() const { return m_chnlItems; }
    const std::vector<Item>& StrmItems() const { return m_strmItems; }
    // The check mark of each item for the current masks (a complete set reads as "All").
    std::vector<bool> ChnlChecks();
    std::vector<bool> StrmChecks();
    // The user changed a check mark: the masks follow the marks.
    void OnCheckChannel(const std::vector<bool>& checked);
    void OnCheckStream(const std::vector<bool>& checked);
    // OK's checks: true to close; otherwise the warning.
    bool Check(std::string* warning) const;
    // The notes and attachments boxes at OK (each taken only while allowed).
    void TakeFlags(bool fileNotes, bool bookNotes, bool privNotes, bool attach);

    const structExpDataPrm& Prm() const { return m_prm; }

private:
    static std::vector<bool> Checks(const std::vector<Item>& items, int32_t mask);
    static int32_t MaskOf(const std::vector<Item>& items, const std::vector<bool>& checked, int32_t previous);
    bool IsChnlIn(const ExpChnl& c) const;

    structExpDataPrm m_prm;
    std::vector<ExpChnl> m_chnls;
    uint32_t m_allChnlMask;
    uint32_t m_allStrmMask = 0;
    std::vector<Item> m_chnlItems, m_strmItems;
};
