// The bookmark model of an export: a copy of a model that shares the recording's lock and
// rate, with the seal marks' data positions of older multi-channel recordings brought to
// audio positions.
#include "HvkBook.h"
#include "MessError.h"
#include "WorkFile.h"

#include <bit>

bool CWorkFile::CopyBookTo(CWorkBook* src, CWorkBook* target)
{
    if (!src || !target)
        return true;
    target->SetLock(&csModels);
    target->SetWaveFmt(&book.Rate);
    CHvkBook set;
    src->WriteBook(&set, CWorkBook::WB_USER_PUBL | CWorkBook::WB_USER_PRIV | CWorkBook::WB_SYSTEM);
    target->ReadBook(set, uint32_t(-1));
    const uint32_t version = nVerMajor * 100 + nVerMinor;
    if (version >= 500 && target->HasSealMarks)
        target->RebuildSealMap();
    const int extraChnls = std::popcount(nDecChnlMask & ~nChnlMask);
    if (version >= 500 && extraChnls != 0 && target->GetDataRefs(nullptr, 0) > 0) {
        std::lock_guard lock(csModels);
        if (version >= 1300)
            target->SortItems();
        else if (DataRefsToAudioPos(*target, "NYP8WP8FBKDGDJU") < 0)
            return false;
    }
    target->DocketDef.Copy(&src->DocketDef);
    // The copy hides what the recording hides: sealed items' notes until the password is given.
    target->SetUnlocked(src->Unlocked != 0);
    return true;
}
