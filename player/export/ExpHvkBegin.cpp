// The beginning of a recording copy: its meta record (the kept channels, the password block,
// the kept video streams, the file properties with a new file id), docket and fixed notes,
// the written start of the file, and the copy's bookmark model on the copy's time line.
#include "ExpHvkCopy.h"

#include "MessError.h"
#include "STLHelper.h"
#include "WorkBookExpRange.h"
#include "WorkMeta.h"

#include <bit>
#include <filesystem>

namespace {

// The audio description of the kept channels: the used mask and, per kept slot in slot
// order, the slot's name and description.
void KeepChannels(HvkAudioDesc& audio, uint32_t used)
{
    std::vector<HvkChnlDesc> chnls;
    size_t i = 0;
    for (uint32_t m = audio.dwChnlMask; m; m &= m - 1, ++i)
        if ((m & (~m + 1)) & used && i < audio.chnls.size())
            chnls.push_back(audio.chnls[i]);
    audio.dwChnlMask = used;
    audio.nChnlCount = uint32_t(std::popcount(used));
    audio.chnls = std::move(chnls);
    audio.FixChannels();
}

} // namespace

bool CExpHvkCopy::BuildMeta(CHvkMeta& meta)
{
    meta.Copy(m_wf.hvk.GetMeta());
    const uint32_t used = meta.m_audio.dwChnlMask & m_keptMask;
    if (!used) {
        g_MessErr.SetError("QLFTQHBYTCNPSX8", 87, "None of the chosen channels can be exported.",
            FormatStr("mask=0x%X", unsigned(m_keptMask)));
        return false;
    }
    KeepChannels(meta.m_audio, used);
    if (m_version >= 500 && !BuildCrypt(meta))
        return false;
    HvkVideoStrmList all, kept;
    meta.GetVideoStrms(&all);
    for (int j = 0; j < 32; ++j)
        if (m_outStream[size_t(j)] >= 0 && size_t(j) < all.items.size() && all.items[size_t(j)].bVptc == 0)
            kept.items.push_back(all.items[size_t(j)]);
    meta.SetVideoStrms(kept);
    if (m_wf.meta.IsLoaded()) {
        CWorkMeta props(&g_MessErr);
        props.LoadMeta(meta);
        props.NewFileId();
        props.AddExportCount(1);
        props.SaveMeta(&meta);
    }
    return true;
}

// Mode 1 wraps the recording's content key for the new password; the copy then opens with
// the new password only. It needs a key block that the password the recording was opened
// with unlocks: without one the copy would silently keep the old password.
bool CExpHvkCopy::BuildCrypt(CHvkMeta& meta)
{
    if (m_prm.securMode != 1)
        return true;
    CWorkKey key(&g_MessErr);
    key.FromMeta(&m_wf.hvk.GetMeta());
    if (m_prm.newPassword.empty() || !m_wf.bPassword || key.Verify(m_wf.strPassword) != 1) {
        g_MessErr.SetError("QLFTQHBYTCNPSX8", 5,
            m_prm.newPassword.empty() ? "The new password is empty."
                                      : "The password cannot be changed: open the recording with its password first.");
        return false;
    }
    key.SetPassword(m_prm.newPassword);
    key.ToMeta(&meta);
    return true;
}

bool CExpHvkCopy::WriteBeginning()
{
    if (m_partial)
        m_tabl.SetStep(m_wf.tabl.GetStep());
    else
        m_tabl.CopyFrom(&m_wf.tabl, nullptr);
    CHvkMeta meta;
    if (!BuildMeta(meta))
        return false;
    CHvkDock dock;
    m_wf.hvk.GetDock(&dock);
    structHvkFixNota fix;
    m_wf.hvk.GetFixNota(&fix);
    if (!m_prm.fileNotes)
        fix.ClearValues();
    const IMPfFile* source = m_wf.hvk.GetFile();
    if (!m_target.Begin(source && source->IsOpen() ? source->GetFilePath() : m_wf.strFileName, &g_MessErr))
        return false;
    COneErrInfo oe;
    if (!m_out.WriteFile(m_target.WorkPath(), m_version, meta, dock, &fix, &oe)) {
        g_MessErr.SetFromOneErr("72LMB7W1ZC0G8UV", &oe);
        return false;
    }
    if (Cancelled())
        return true; // the data phase sees the cancel before its first block
    return BuildBookModel();
}

// The copy's bookmark model: the recording's whole model, for a partial copy cut to the
// interval on the copy's time line, with the sealed areas as the mode and the data leave them.
bool CExpHvkCopy::BuildBookModel()
{
    if (!m_wf.CopyBook(&m_book)) {
        g_MessErr.AddPoint("WUMXGUM9C4FBXF9");
        return false;
    }
    if (!m_partial)
        return true;
    m_book.SetSealMap(m_wf.book.GetSealMapCopy());
    BookExpPos range;
    range.begins.push_back(m_beginSec);
    range.ends.push_back(m_endSec);
    // Sealed data that cannot be read plain is left out of the data: its areas are cut from
    // the time line as in mode 2, so that the items after them keep their place.
    int mode = m_prm.securMode;
    if (!m_decipher && mode != 2)
        mode = 4;
    const bool dropAttach = m_version < 800 || !m_prm.attachments;
    GetExpBook(m_book, &range, int64_t(m_wf.GetEndPos(true)), mode, true, dropAttach);
    return true;
}
