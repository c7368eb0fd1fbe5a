/*
 * Copies a stream selection and translates between stream numbers and positions among the selected
 * streams. The mask decides what is selected, and the inset table is kept consistent with it when
 * the mask is changed through SetMask.
 */
#include "VStrmSelPrm.h"

#include <algorithm>

// The reset runs before anything is read, so other must not be this object; the assignment
// operator checks for that.
void CVStrmSelPrm::Copy(const CVStrmSelPrm* other)
{
    count = mask = multiStream = reversible = activeMask = pipSize = pipPos = 0;
    mainIndex = 0;
    insetOf.clear();
    enc0 = enc1 = videoQuality = enc2 = 0;
    encProfile = 66;
    if (!other)
        return;
    reversible = other->reversible;
    multiStream = other->multiStream;
    if (other->count == 0)
        return;
    count = std::min<uint32_t>(other->count, kMaxStreams);
    mask = other->mask;
    mainIndex = other->mainIndex;
    activeMask = other->activeMask;
    pipSize = other->pipSize;
    pipPos = other->pipPos;
    if (!other->insetOf.empty()) {
        // Filling with -1 first gives a full 32-entry table even when the source table is shorter.
        insetOf.assign(kMaxStreams, -1);
        std::copy_n(other->insetOf.begin(), std::min<size_t>(other->insetOf.size(), kMaxStreams), insetOf.begin());
    }
    enc0 = other->enc0;
    enc1 = other->enc1;
    videoQuality = other->videoQuality;
    enc2 = other->enc2;
    encProfile = other->encProfile;
}

int CVStrmSelPrm::GetPipCount() const
{
    int n = 0;
    for (size_t i = 0; i < std::min<size_t>(count, insetOf.size()); ++i)
        n += insetOf[i] != -1;
    return n;
}

void CVStrmSelPrm::SetMask(uint32_t newMask)
{
    mask = newMask;
    for (size_t i = 0; i < std::min<size_t>(count, insetOf.size()); ++i) {
        const int32_t inset = insetOf[i];
        if (inset == -1)
            continue;
        // The range test on inset comes before the shift, which would be undefined for a negative
        // or too large count.
        const bool keep = i < 32 && ((mask >> i) & 1) && inset >= 0 && inset < 32 && ((mask >> inset) & 1);
        if (!keep)
            insetOf[i] = -1;
    }
}

void CVStrmSelPrm::ResetInsets()
{
    insetOf.assign(kMaxStreams, -1);
}

// Counts the selected streams below this one: with mask 1101 binary, stream 3 gives 2.
int CVStrmSelPrm::SelectedIndexOf(int stream) const
{
    if (!IsSelected(stream))
        return -1;
    int index = 0;
    for (int i = 0; i < stream; ++i)
        index += IsSelected(i);
    return index;
}

int CVStrmSelPrm::StreamOfSelectedIndex(int index) const
{
    // n advances only on selected streams, so mask 1101 binary and index 1 give stream 2. Streams
    // from count on are not considered, even if their mask bits are set.
    for (int i = 0, n = 0; i < int(std::min<uint32_t>(count, kMaxStreams)); ++i)
        if (IsSelected(i) && n++ == index)
            return i;
    return -1;
}
