// The part-time channels of a partial recording copy: the channels active at the begin join
// the copy there and leave it at the end, each with a "(partial)" bookmark; the layout
// records between take the copy's own positions. The copy's channel descriptions are built
// on the way, with the video stream numbers of the copy.
#include "ExpHvkCopy.h"

#include "ExpHvkRecode.h"
#include "HvkBytes.h"
#include "HvkPtc.h"
#include "MessError.h"
#include "STLHelper.h"

#include <bit>

namespace {

constexpr uint32_t kErrInvalidParam = 87;
constexpr const char* kPartial = "(partial)";

} // namespace

// The recording's item of the channel into the copy's model, once; its video stream gets the
// copy's number, or none when the stream is not kept.
bool CExpHvkCopy::CopyPtcItem(uint32_t bit)
{
    if (m_copyPtc->HasItem(int32_t(bit)))
        return true;
    CPtcItem item;
    if (!m_wf.ptc.FindItem(int32_t(bit), &item, true)) {
        g_MessErr.SetError("YMVIZULBZ45H5K1", kErrInvalidParam, "The recording has no description of a channel.",
            FormatStr("chnl=0x%X", unsigned(bit)));
        return false;
    }
    item.positions.clear();
    item.areas.clear();
    if (item.nVideoStrm >= 0) {
        const int out = item.nVideoStrm < 32 ? m_outStream[size_t(item.nVideoStrm)] : -1;
        item.nVideoStrm = out;
        if (out < 0)
            item.pVideo.reset();
    }
    m_copyPtc->AddItem(item);
    return true;
}

bool CExpHvkCopy::WritePtcRecord(uint32_t bit, uint32_t event, bool start, const char* site)
{
    std::vector<uint8_t> doc;
    if (m_copyPtc->BuildItemXml(m_version, int32_t(bit), int32_t(event), start ? 1 : 2, doc) == 0) {
        g_MessErr.SetError(site, m_copyPtc->GetCode() ? m_copyPtc->GetCode() : kErrInvalidParam, m_copyPtc->GetText());
        return false;
    }
    m_copyPtc->AddPos(int32_t(bit), int32_t(event), m_p2, m_outPos, start);
    uint8_t head[12];
    std::copy_n(start ? "ptch#str" : "ptch#stp", 8, head);
    HvkLe::PutU32(head + 8, uint32_t(doc.size()));
    return Out(head, 12) && Out(doc.data(), doc.size());
}

// At the first record of the range: every kept part-time channel active there joins the copy.
bool CExpHvkCopy::StartChannels()
{
    m_ptcStarted = true;
    if (!m_copyPtc)
        return true;
    for (uint32_t m = m_presentMask & ~m_baseMask & m_keptMask; m; m &= m - 1) {
        const uint32_t bit = m & (~m + 1);
        if (!CopyPtcItem(bit))
            return false;
        const std::string text = m_copyPtc->GetActivationText(int32_t(bit)) + "\r\n" + kPartial;
        const uint32_t id = m_book.AddEventItem(int64_t(m_p2), nullptr, 4, text.c_str());
        if (!WritePtcRecord(bit, id, true, "5GFPSZW81AJUUS9"))
            return false;
    }
    return true;
}

// A layout record that changes the present channels: the decoder of the channel's stream,
// while the stream is encoded again, ends its section (the channel leaves) or begins a new
// one (it joins); the record of a kept channel inside the range gets its turn in the queue.
// 1 go on, 0 cancelled, -1 failed.
int CExpHvkCopy::TakeLayout(const uint8_t* doc, uint32_t len, uint32_t changed, uint64_t pos)
{
    HvkPtcItem item;
    int32_t event = 0;
    COneErrInfo oe;
    const PtcRate r = m_wf.ptc.GetRate();
    if (!CHvkPtc::ParseItem(
            m_version, {r.nSamplesPerSec, r.nAvgBytesPerSec, r.nBlockAlign}, doc, len, item, &oe, &event)) {
        g_MessErr.SetFromOneErr("DVOSFA6V6VQRJUX", &oe);
        return -1;
    }
    const uint32_t bit = uint32_t(item.nChnlMask) & changed;
    if (!bit || std::popcount(bit) != 1)
        return 1;
    const bool start = (m_presentMask & bit) != 0;
    if (m_recode)
        if (const int res = LayoutDecoder(bit, start); res != 1)
            return res;
    if (pos < m_b || !m_copyPtc || !(bit & m_keptMask))
        return 1;
    if (!FlushBatch())
        return -1;
    QueueEntry e;
    e.kind = QueueEntry::Layout;
    e.chnl = bit;
    e.event = uint32_t(event);
    e.start = start;
    m_queue.push_back(std::move(e));
    return 1;
}

// The decoder of a part-time channel's kept stream at the channel's layout record.
int CExpHvkCopy::LayoutDecoder(uint32_t bit, bool start)
{
    if (!m_wf.ptc.HasItem(int32_t(bit))) {
        if (start)
            return 1;
        g_MessErr.SetError("OOM3121P5NBKUJZ", kErrInvalidParam, "The recording has no description of a channel.",
            FormatStr("chnl=0x%X", unsigned(bit)));
        return -1;
    }
    const int32_t slot = m_wf.ptc.GetVideoStrm(int32_t(bit));
    const int out = slot >= 0 && slot < 32 ? m_outStream[size_t(slot)] : -1;
    if (out < 0 || !m_recode->IsActive(out))
        return 1;
    const auto cancel = [this] { return Cancelled(); };
    return start ? m_recode->Restart(out, cancel) : m_recode->EndSection(out, cancel);
}

// The record in the copy: the recording's event when the copy's bookmarks kept it, else a new
// one at the place.
bool CExpHvkCopy::WriteLayout(const QueueEntry& e)
{
    if (!CopyPtcItem(e.chnl))
        return false;
    uint32_t id = e.event;
    if (!m_book.FindItem(id)) {
        const std::string text
            = e.start ? m_copyPtc->GetActivationText(int32_t(e.chnl)) : m_copyPtc->GetDeactivationText(int32_t(e.chnl));
        id = m_book.AddEventItem(int64_t(m_p2), nullptr, e.start ? 4 : 8, text.c_str());
    }
    return WritePtcRecord(e.chnl, id, e.start, e.start ? "NI0J4ASDLROD2PD" : "PP2TF11MVTTXSG6");
}

// At the end of the range every kept part-time channel still active leaves the copy.
bool CExpHvkCopy::EndChannels()
{
    if (!m_copyPtc)
        return true;
    for (uint32_t m = m_presentMask & ~m_baseMask & m_keptMask; m; m &= m - 1) {
        const uint32_t bit = m & (~m + 1);
        if (!m_copyPtc->HasItem(int32_t(bit))) {
            g_MessErr.SetError("RHCZCROPNHM6OU5", kErrInvalidParam, "The copy has no description of a channel.",
                FormatStr("chnl=0x%X", unsigned(bit)));
            return false;
        }
        const std::string text = m_copyPtc->GetDeactivationText(int32_t(bit)) + "\r\n" + kPartial;
        const uint32_t id = m_book.AddEventItem(int64_t(m_p2), nullptr, 8, text.c_str());
        if (!WritePtcRecord(bit, id, false, "7GZ4IIS5COVQQZW"))
            return false;
    }
    return true;
}
