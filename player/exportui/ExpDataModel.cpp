/*
 * Translates between check marks and bit masks for channels and video streams, and decides whether
 * a selection may be exported. A mask of -1 stands for everything, and the "All" entry carries the
 * same value. After a change of marks, MaskOf computes the new mask from the marks and the
 * previous mask; the check functions then fold a complete mask into -1 and give the marks to show.
 * Two free functions put masks and flags into words.
 */
#include "ExpDataModel.h"

#include "STLHelper.h"

#include <bit>

// "All" takes index 0, so channel i is item i + 1 and stream k is item k + 1. Check relies on this
// offset when it names entries in its warnings.
CExpDataModel::CExpDataModel(const structExpDataPrm& prm, std::vector<ExpChnl> chnls, uint32_t allChnlMask)
    : m_prm(prm), m_chnls(std::move(chnls)), m_allChnlMask(allChnlMask)
{
    m_chnlItems.push_back({"All channels", -1});
    for (const ExpChnl& c : m_chnls) {
        std::string text = "Channel " + c.name;
        if (!c.text.empty())
            text += FormatStr(" (%s)", c.text.c_str());
        m_chnlItems.push_back({text, int32_t(c.bit)});
    }
    if (m_prm.strmCount <= 0)
        return;
    m_strmItems.push_back({"All streams", -1});
    // The limit of 32 is the width of the mask; a shift by 32 or more would be undefined. Stream
    // 2, shown as "Stream 3", gets bit 4.
    for (int k = 0; k < m_prm.strmCount && k < 32; ++k) {
        std::string text = FormatStr("Stream %d", k + 1);
        // The first channel with a text that belongs to this stream supplies the name in brackets.
        for (const ExpChnl& c : m_chnls)
            if (c.stream == k && !c.text.empty()) {
                text += FormatStr(" (%s)", c.text.c_str());
                break;
            }
        m_strmItems.push_back({text, int32_t(1u << k)});
        m_allStrmMask |= 1u << k;
    }
}

std::vector<bool> CExpDataModel::Checks(const std::vector<Item>& items, int32_t mask)
{
    std::vector<bool> out;
    for (const Item& it : items)
        out.push_back(it.data == -1 ? mask == -1 : (mask & it.data) != 0);
    return out;
}

// Not const, because a mask with all bits set is stored back as -1: with three channels of bits 1,
// 2 and 4, mask 7 becomes -1 and "All" is ticked. MaskOf needs this form to tell on the next
// change whether "All" was on.
std::vector<bool> CExpDataModel::ChnlChecks()
{
    if (uint32_t(m_prm.chnlMask) == m_allChnlMask)
        m_prm.chnlMask = -1;
    return Checks(m_chnlItems, m_prm.chnlMask);
}

std::vector<bool> CExpDataModel::StrmChecks()
{
    if (uint32_t(m_prm.strmMask) == m_allStrmMask)
        m_prm.strmMask = -1;
    return Checks(m_strmItems, m_prm.strmMask);
}

// The previous mask tells whether "All" itself was clicked. Newly ticked, it gives -1; newly
// cleared, it gives 0, whatever the other marks say. If it did not change, the mask is collected
// from the single entries, so clearing the second of three under "All" gives 1 | 4 = 5.
int32_t CExpDataModel::MaskOf(const std::vector<Item>& items, const std::vector<bool>& checked, int32_t previous)
{
    int32_t mask = 0;
    for (size_t i = 0; i < items.size() && i < checked.size(); ++i) {
        if (items[i].data == -1) {
            if (checked[i] && previous != -1)
                return -1;
            if (!checked[i] && previous == -1)
                return 0;
            continue;
        }
        if (checked[i])
            mask |= items[i].data;
    }
    return mask;
}

void CExpDataModel::OnCheckChannel(const std::vector<bool>& checked)
{
    m_prm.chnlMask = MaskOf(m_chnlItems, checked, m_prm.chnlMask);
}

void CExpDataModel::OnCheckStream(const std::vector<bool>& checked)
{
    m_prm.strmMask = MaskOf(m_strmItems, checked, m_prm.strmMask);
}

bool CExpDataModel::IsChnlIn(const ExpChnl& c) const
{
    return m_prm.chnlMask == -1 || (uint32_t(m_prm.chnlMask) & c.bit) != 0;
}

bool CExpDataModel::Check(std::string* warning) const
{
    if (!m_prm.chnlChoosable)
        return true;
    if (m_prm.chnlMask == 0) {
        *warning = "You have not selected any channels to export.";
        return false;
    }
    // With -1 all channels are in, so no video stream can lack its audio channel and the search is
    // skipped.
    if (m_prm.chnlMask != -1) {
        bool continual = false;
        // A channel without a text counts as continual here; at least one of these must be
        // selected.
        for (const ExpChnl& c : m_chnls)
            continual = continual || (c.text.empty() && IsChnlIn(c));
        if (!continual) {
            *warning = "For export, you must select at least one continual audio channel.";
            return false;
        }
        if (m_prm.videoIncl)
            for (int k = 0; k < m_prm.strmCount && k < 32; ++k) {
                // A strmMask of -1 has all bits set, so this test lets each stream through without
                // a special case.
                if (!(uint32_t(m_prm.strmMask) & (1u << k)))
                    continue;
                for (size_t i = 0; i < m_chnls.size(); ++i)
                    if (m_chnls[i].stream == k && !m_chnls[i].text.empty() && !IsChnlIn(m_chnls[i])) {
                        *warning = FormatStr("You cannot export video stream '%s' without audio channel '%s'.",
                            m_strmItems[size_t(k) + 1].text.c_str(), m_chnlItems[i + 1].text.c_str());
                        return false;
                    }
            }
    }
    if (m_prm.videoIncl && m_prm.strmMask == 0) {
        *warning = "You have not selected any streams.";
        return false;
    }
    return true;
}

// Flags that are not allowed keep their earlier values, because their disabled boxes show unticked
// and would otherwise erase them.
void CExpDataModel::TakeFlags(bool fileNotes, bool bookNotes, bool privNotes, bool attach)
{
    if (m_prm.notesAllowed)
        m_prm.fileNotes = fileNotes, m_prm.bookNotes = bookNotes, m_prm.privNotes = privNotes;
    if (m_prm.attachAllowed)
        m_prm.attach = attach;
}

// The numbers come from the bit positions, not from the places in the list: bits 1, 2 and 4 with
// mask 5 give " (1,3)", and with mask 7 " (all)". If none match, the result is " ()".
std::string ExpMaskNote(const std::vector<uint32_t>& bits, int32_t mask)
{
    if (bits.size() <= 1)
        return {};
    std::string t;
    size_t in = 0;
    for (uint32_t bit : bits)
        if (mask == -1 || (uint32_t(mask) & bit)) {
            t += (t.empty() ? "" : ",") + std::to_string(std::countr_zero(bit) + 1);
            ++in;
        }
    return in == bits.size() ? " (all)" : " (" + t + ")";
}

std::string ExpIncludeSuffix(bool fileNotes, bool bookNotes, bool privNotes, bool attach)
{
    std::vector<const char*> parts;
    if (fileNotes)
        parts.push_back("file notes");
    if (bookNotes)
        parts.push_back("bookmark notes");
    if (privNotes)
        parts.push_back("private notes");
    if (attach)
        parts.push_back("attachments");
    std::string t;
    // The test for the first part comes before the test for the last, so a single part reads "
    // with file notes", while three are joined by ", " and then " and ".
    for (size_t i = 0; i < parts.size(); ++i)
        t += std::string(i == 0 ? " with " : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return t;
}
