/*
 * Turns the selection's inset-per-host table into a host-per-stream array on construction, lets
 * that array be edited, and turns it back in Result. SetHost stores any combination, so
 * FindRefused has to run before Result, which has room for one inset per host. While editing, only
 * the mask in m_sel is kept current; its insetOf stays as loaded.
 */
#include "VidPipModel.h"

CVidPipModel::CVidPipModel(const CVStrmSelPrm& sel, std::vector<std::string> names)
    : m_sel(sel), m_names(std::move(names))
{
    m_hostOf.fill(kUnchanged);
    // insetOf[0] == 2 becomes m_hostOf[2] = 0. A stream listed under several hosts keeps the
    // lowest one.
    for (int i = 0; i < CVStrmSelPrm::kMaxStreams; ++i)
        for (int j = 0; j < int(m_sel.insetOf.size()); ++j)
            if (m_sel.insetOf[size_t(j)] == i) {
                m_hostOf[size_t(i)] = j;
                break;
            }
}

const std::string& CVidPipModel::Name(int i) const
{
    // A static string, so that the returned reference stays valid for an index without a name.
    static const std::string none;
    return i >= 0 && size_t(i) < m_names.size() ? m_names[size_t(i)] : none;
}

std::string CVidPipModel::ChoiceText(const CVidPipModel& m, int choice)
{
    return choice == kUnchanged ? "Unchanged stream" : "Subpicture in " + m.Name(choice);
}

std::string CVidPipModel::RowText(int i) const
{
    if (!Included(i))
        return {};
    return ChoiceText(*this, HostOf(i));
}

std::vector<int> CVidPipModel::Choices(int i) const
{
    std::vector<int> out {kUnchanged};
    for (int j = 0; j < Count(); ++j)
        if (j != i && Included(j))
            out.push_back(j);
    return out;
}

void CVidPipModel::SetIncluded(int i, bool on)
{
    const uint32_t bit = 1u << i;
    if (on) {
        m_sel.mask |= bit;
        return;
    }
    // An all-streams mask becomes the offered streams before one is taken out.
    if (m_sel.mask == CVStrmSelPrm::kAllStreams)
        m_sel.mask = Count() >= 32 ? CVStrmSelPrm::kAllStreams : (1u << Count()) - 1;
    // With three streams an all-streams mask has become 7 here, and taking out stream 1 leaves 5.
    m_sel.mask &= ~bit;
    m_hostOf[size_t(i)] = kUnchanged;
    for (int& h : m_hostOf)
        if (h == i)
            h = kUnchanged;
}

int CVidPipModel::FindRefused() const
{
    for (int i = 0; i < Count(); ++i) {
        const int host = HostOf(i);
        if (!Included(i) || host == kUnchanged)
            continue;
        // Each inset is checked against the streams before it, so a chain is refused at the
        // later of its two insets.
        if (i > 0 && host >= 0 && host < CVStrmSelPrm::kMaxStreams && HostOf(host) != kUnchanged)
            return i; // an inset inside an inset
        // Only earlier streams are compared, so of two insets sharing a host the later is
        // reported: streams 0 and 2 both in 1 give 2.
        for (int j = 0; j < i; ++j) {
            if (!Included(j))
                continue;
            if (HostOf(j) == i || HostOf(j) == host)
                return i;
        }
    }
    return -1;
}

CVStrmSelPrm CVidPipModel::Result(uint32_t pipPos, uint32_t pipSize) const
{
    CVStrmSelPrm out(m_sel);
    // The count test keeps the shift below 32 bits, where it is defined. An all-streams mask
    // passes through uncut.
    if (out.mask != CVStrmSelPrm::kAllStreams && Count() < 32)
        out.mask &= (1u << Count()) - 1;
    out.pipPos = pipPos;
    out.pipSize = pipSize;
    out.insetOf.assign(CVStrmSelPrm::kMaxStreams, kUnchanged);
    for (int i = 0; i < CVStrmSelPrm::kMaxStreams; ++i)
        for (int j = 0; j < CVStrmSelPrm::kMaxStreams; ++j)
            if (m_hostOf[size_t(j)] == i) {
                out.insetOf[size_t(i)] = j;
                break;
            }
    return out;
}
