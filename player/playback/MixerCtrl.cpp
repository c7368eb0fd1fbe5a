/*
 * Presents a sound card's mixer as a list of playback lines and a list of recording lines, and
 * reads and sets their volumes on a scale of 0 to 65535. Init opens the mixer, takes over its
 * elements and builds the lists, each with its sources first and its destination last. The volume
 * calls choose a line from a list, split its control id into element and direction, and convert
 * between the scale and the element's own range. Changes made elsewhere arrive through
 * PollDescriptors and HandleEvents, which runs the callback given to Init.
 */
#include "MixerCtrl.h"

#include "ErrTexts.h"
#include "MessError.h"
#include "STLHelper.h"
#include "platform/MixerAlsa.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>

using hvk::platform::MixerElemInfo;

namespace {

// A control id names an element and what of it is meant.
enum CtrlKind : int32_t { kPlaySwitch = 1, kPlayVolume = 2, kCapSwitch = 3, kCapVolume = 4, kEnum = 5 };

// The kinds 1 to 5 fit below the factor 8, so both parts can be recovered: the capture volume of
// element 3 is 3 * 8 + 4 = 28, and 28 / 8 = 3, 28 % 8 = 4. No id is ever -1, which stands for "no
// control".
int32_t CtrlId(size_t elem, CtrlKind kind)
{
    return static_cast<int32_t>(elem) * 8 + kind;
}

size_t CtrlElem(int32_t id)
{
    return static_cast<size_t>(id / 8);
}

bool CtrlCapture(int32_t id)
{
    return id % 8 == kCapVolume || id % 8 == kCapSwitch;
}

// The first match wins, so the order matters: a name with both "Mic" and "Line" in it is a
// microphone. "PCM" must be the whole name, the other words may stand anywhere in it, and case
// counts.
uint32_t ComponentOf(const std::string& name)
{
    if (name == "PCM")
        return MIXLINE_SRC_WAVEOUT;
    if (name.find("Mic") != std::string::npos)
        return MIXLINE_SRC_MICROPHONE;
    if (name.find("Line") != std::string::npos)
        return MIXLINE_SRC_LINE;
    if (name.find("CD") != std::string::npos)
        return MIXLINE_SRC_COMPACTDISC;
    if (name.find("Aux") != std::string::npos)
        return MIXLINE_SRC_AUXILIARY;
    return MIXLINE_SRC_UNDEFINED;
}

bool IsPlayback(const MixerElemInfo& e)
{
    return e.playVolume || e.playSwitch;
}

bool IsCapture(const MixerElemInfo& e)
{
    // A capture-side enumeration is enough: a card that only lets its source be chosen still gets
    // a recording destination.
    return e.capVolume || e.capSwitch || (e.isEnum && e.enumCapture);
}

bool IsSourceList(const MixerElemInfo& e)
{
    return e.isEnum && (e.name == "Capture Source" || e.name == "Input Source");
}

// The line of an element, with the playback or the capture controls.
MixerLine ElemLine(const MixerElemInfo& e, size_t i, uint32_t type, bool capture)
{
    const bool sw = capture ? e.capSwitch : e.playSwitch;
    const bool vol = capture ? e.capVolume : e.playVolume;
    MixerLine l;
    l.lineId = static_cast<int32_t>(i);
    l.componentType = type;
    l.name = e.name;
    l.controlCount = (sw ? 1u : 0u) + (vol ? 1u : 0u);
    if (sw)
        l.controlId = CtrlId(i, capture ? kCapSwitch : kPlaySwitch);
    if (vol) {
        l.volumeId = CtrlId(i, capture ? kCapVolume : kPlayVolume);
        l.volMin = capture ? e.capMin : e.playMin;
        l.volMax = capture ? e.capMax : e.playMax;
    }
    return l;
}

std::mutex g_openerLock;
CMixerCtrl::Opener g_opener;

std::unique_ptr<hvk::platform::IMixerDevice> OpenMixer(int mixerId, int* err, std::string* text)
{
    {
        // The lock is held while the opener runs, so an opener must not call SetOpener: the mutex
        // is not recursive.
        std::lock_guard<std::mutex> g(g_openerLock);
        if (g_opener)
            return g_opener(mixerId, err, text);
    }
    const std::string ctl = hvk::platform::MixerCtlName(mixerId);
    // Init takes this code for an absent card, not for a failure.
    if (ctl.empty()) {
        *err = -ENODEV;
        return nullptr;
    }
    return hvk::platform::OpenAlsaMixer(ctl, err, text);
}

std::string Hex(int64_t v)
{
    return FormatStr("0x%llX", static_cast<unsigned long long>(v));
}

} // namespace

// The maximum must be greater than the minimum, since the span is the divisor; GetVolume turns
// equal limits away beforehand. Differences are taken unsigned because a signed one could overflow
// for a very wide range. Adding 0.49 before truncating rounds to about the nearest step: 43 in a
// range of 0 to 87 gives 32390.86, hence 32391.
uint32_t MixerValueToScale(int64_t value, int64_t minimum, int64_t maximum)
{
    const uint64_t span = static_cast<uint64_t>(maximum) - static_cast<uint64_t>(minimum);
    const int64_t clamped = std::clamp(value, minimum, maximum);
    const uint64_t off = static_cast<uint64_t>(clamped) - static_cast<uint64_t>(minimum);
    const double scaled = std::trunc(static_cast<double>(off) * 65535.0 / static_cast<double>(span) + 0.49);
    return static_cast<uint32_t>(std::min(scaled, 65535.0));
}

// Scaled values above 65535 count as 65535. The fraction left by the division is dropped: 32768 in
// a range of 0 to 100 gives 3276800 / 65535 = 50.0008, hence 50.
int64_t MixerScaleToValue(uint32_t scaled, int64_t minimum, int64_t maximum)
{
    const uint64_t span = static_cast<uint64_t>(maximum) - static_cast<uint64_t>(minimum);
    const double product = static_cast<double>(static_cast<uint64_t>(std::min<uint32_t>(scaled, 65535)) * span);
    return minimum + static_cast<int64_t>(std::trunc((product + 0.49) / 65535.0));
}

// Affects mixers opened from now on; an empty opener brings ALSA back.
void CMixerCtrl::SetOpener(Opener opener)
{
    std::lock_guard<std::mutex> g(g_openerLock);
    g_opener = std::move(opener);
}

// An error object passed in is not owned and must outlive this one.
CMixerCtrl::CMixerCtrl(CMessError* err) : m_err(err)
{
    if (!m_err) {
        m_ownErr = std::make_unique<CMessError>();
        m_err = m_ownErr.get();
    }
}

CMixerCtrl::~CMixerCtrl()
{
    Close();
}

// Init starts with this, because the line builders append to their lists and would otherwise add
// to those of the previous card.
void CMixerCtrl::Close()
{
    m_mixer.reset();
    m_elems.clear();
    m_onChange = nullptr;
    m_mixerId = m_playDest = m_recDest = m_playState = m_boost = -1;
    m_selectMethod = m_multiSelect = m_destCount = 0;
    m_playLines.clear();
    m_recLines.clear();
}

// True does not mean that a mixer is open: id -1, an absent card and a card without usable
// elements all count as success, and the volume calls then fail with MIXERR_INVALCONTROL. Only
// another error on opening gives false.
bool CMixerCtrl::Init(int mixerId, std::function<void()> onChange, uint32_t openFlags, int recording)
{
    Close();
    m_mixerId = mixerId;
    if (mixerId == -1)
        return true;
    m_err->Prot(FormatStr("MIXER_INIT: In=%d, ID=%d", recording, mixerId));
    int r = 0;
    std::string text;
    m_mixer = OpenMixer(mixerId, &r, &text);
    if (!m_mixer) {
        if (r == -ENODEV || r == -ENOENT) { // no such card: the system's "no driver"
            m_err->Prot("MIXER_INIT: NODRIVER");
            return true;
        }
        m_err->SetError("3WT92UIITNAFMCW", static_cast<uint32_t>(-r), text.empty() ? AlsaErrText(r) : text);
        m_err->AddTextExt(FormatStr("MixerId=%s, Notify=%d, Flags=%s, Rec=%d", Hex(mixerId).c_str(), onChange ? 1 : 0,
            Hex(openFlags).c_str(), recording));
        return false;
    }
    m_onChange = std::move(onChange);
    m_elems = m_mixer->Elements();
    const bool play = std::any_of(m_elems.begin(), m_elems.end(), IsPlayback);
    const bool cap = std::any_of(m_elems.begin(), m_elems.end(), IsCapture);
    m_destCount = (play ? 1 : 0) + (cap ? 1 : 0);
    if (m_destCount == 0)
        return true;
    m_playDest = play ? 0 : -1;
    // Destinations are numbered without gaps: recording is 1 after playback, but 0 on a card that
    // only records.
    m_recDest = cap ? (play ? 1 : 0) : -1;
    if (m_playDest != -1)
        InitPlayLines();
    // Recording lines are built only on request, and without them no boost control is looked for.
    if (recording && m_recDest != -1)
        InitRecLines();
    if (HasLines(1))
        FindBoost();
    return true;
}

// The destination is the "Master" element with a playback volume, else the first element that has
// one. If there is neither, a placeholder without controls closes the list, so that its last entry
// is never a source.
bool CMixerCtrl::InitPlayLines()
{
    size_t dest = m_elems.size();
    for (size_t i = 0; i < m_elems.size(); ++i)
        if (m_elems[i].name == "Master" && m_elems[i].playVolume)
            dest = i;
    // Setting dest ends this loop, so the first hit counts; the size of the list stands for "not
    // found".
    for (size_t i = 0; dest == m_elems.size() && i < m_elems.size(); ++i)
        if (m_elems[i].playVolume)
            dest = i;
    for (size_t i = 0; i < m_elems.size(); ++i)
        if (i != dest && IsPlayback(m_elems[i]))
            m_playLines.push_back(ElemLine(m_elems[i], i, ComponentOf(m_elems[i].name), false));
    // The destination is kept even without sources: a card with one volume still has it.
    if (dest < m_elems.size())
        m_playLines.push_back(ElemLine(m_elems[dest], dest, MIXLINE_DST_SPEAKERS, false));
    else if (!m_playLines.empty())
        m_playLines.push_back(MixerLine {-1, MIXLINE_DST_SPEAKERS, "", -1, 0, -1, 0, 0});
    return true;
}

// Handles two sorts of card. With a source enumeration each of its items becomes a line and one
// can be selected at a time; otherwise every element with a capture switch is a line, and several
// can be on together.
bool CMixerCtrl::InitRecLines()
{
    size_t dest = m_elems.size(), list = m_elems.size();
    for (size_t i = 0; i < m_elems.size(); ++i) {
        if (m_elems[i].name == "Capture" && m_elems[i].capVolume && dest == m_elems.size())
            dest = i;
        if (IsSourceList(m_elems[i]) && list == m_elems.size())
            list = i;
    }
    m_multiSelect = 1;
    m_selectMethod = 2;
    if (list < m_elems.size()) {
        m_multiSelect = 0;
        m_selectMethod = 1;
        for (const std::string& item : m_elems[list].enumItems) {
            MixerLine l;
            l.name = item;
            l.componentType = ComponentOf(item);
            // An item that shares its name with an element takes over that element's capture
            // controls; any other item has just a name and a type.
            for (size_t i = 0; i < m_elems.size(); ++i)
                if (m_elems[i].name == item)
                    l = ElemLine(m_elems[i], i, ComponentOf(item), true);
            m_recLines.push_back(l);
        }
    } else {
        for (size_t i = 0; i < m_elems.size(); ++i)
            if (i != dest && m_elems[i].capSwitch)
                m_recLines.push_back(ElemLine(m_elems[i], i, ComponentOf(m_elems[i].name), true));
    }
    // Without sources the destination is left out too, unlike on the playback side, so the list
    // stays empty.
    if (m_recLines.empty())
        return true;
    MixerLine d = dest < m_elems.size() ? ElemLine(m_elems[dest], dest, MIXLINE_DST_WAVEIN, true)
                                        : MixerLine {-1, MIXLINE_DST_WAVEIN, "", -1, 0, -1, 0, 0};
    // The destination's control selects the source, so the enumeration replaces the element's own
    // capture switch; -1 when there is no enumeration.
    d.controlId = list < m_elems.size() ? CtrlId(list, kEnum) : -1;
    m_recLines.push_back(d);
    return true;
}

// Capture controls are searched before playback ones. Within a round the first element containing
// any of the words wins, whatever the order of the words, and its switch is preferred to its
// volume.
void CMixerCtrl::FindBoost()
{
    static const char* const kWords[] = {"Boost", "Gain", "AGC", "20dB", "20 dB"};
    for (int capFirst = 1; capFirst >= 0; --capFirst)
        for (size_t i = 0; i < m_elems.size(); ++i) {
            const MixerElemInfo& e = m_elems[i];
            const bool side = capFirst ? (e.capVolume || e.capSwitch) : IsPlayback(e);
            if (!side)
                continue;
            for (const char* w : kWords)
                if (e.name.find(w) != std::string::npos) {
                    m_boost = capFirst ? CtrlId(i, e.capSwitch ? kCapSwitch : kCapVolume)
                                       : CtrlId(i, e.playSwitch ? kPlaySwitch : kPlayVolume);
                    return;
                }
        }
}

// The last line is the destination, so there are sources only from two lines on.
bool CMixerCtrl::HasLines(int side) const
{
    const auto& lines = Lines(side);
    return lines.size() > 1;
}

int CMixerCtrl::FindLine(int side, int32_t lineId) const
{
    const auto& lines = Lines(side);
    // Leaves out the destination at the end. Written as i + 1 so that an empty list does not wrap
    // the unsigned size below zero.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].lineId == lineId)
            return static_cast<int>(i);
    return -1;
}

int CMixerCtrl::FindLineByType(int side, uint32_t type) const
{
    const auto& lines = Lines(side);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].componentType == type)
            return static_cast<int>(i);
    return -1;
}

// For playback, selectors 0 and -1 both mean the PCM line. An unknown selector, or a line without
// a volume, falls back to the destination; null if that has no volume either.
const MixerLine* CMixerCtrl::LineFor(int side, int32_t selector) const
{
    const auto& lines = Lines(side);
    if (lines.empty())
        return nullptr;
    const int i = (!side && (selector == 0 || selector == -1)) ? FindLineByType(0, MIXLINE_SRC_WAVEOUT)
                                                               : FindLine(side, selector);
    if (i >= 0 && lines[static_cast<size_t>(i)].volumeId != -1)
        return &lines[static_cast<size_t>(i)];
    return lines.back().volumeId != -1 ? &lines.back() : nullptr;
}

// Each output pointer may be null when its value is not wanted.
bool CMixerCtrl::GetVolCtrl(int side, int32_t selector, int32_t* volumeId, int64_t* minimum, int64_t* maximum) const
{
    const MixerLine* l = LineFor(side, selector);
    if (!l)
        return false;
    if (volumeId)
        *volumeId = l->volumeId;
    if (minimum)
        *minimum = l->volMin;
    if (maximum)
        *maximum = l->volMax;
    return true;
}

bool CMixerCtrl::GetVolume(int side, int32_t selector, uint32_t* value)
{
    if (!value) {
        m_err->SetError("229D9GU2WCABALE", MIXERR_INVALVALUE, MmErrText(MIXERR_INVALVALUE));
        return false;
    }
    int32_t id = -1;
    int64_t lo = 0, hi = 0;
    if (!m_mixer || !GetVolCtrl(side, selector, &id, &lo, &hi)) {
        m_err->SetError("5WKX4LLFVETAC7W", MIXERR_INVALCONTROL, MmErrText(MIXERR_INVALCONTROL),
            "Side=" + Hex(side) + ", Line=" + Hex(selector));
        return false;
    }
    // Equal limits leave no range to scale by, and MixerValueToScale would divide by zero.
    if (lo == hi) {
        m_err->SetError("F3XL3S53PVILL86", MIXERR_INVALCONTROL, MmErrText(MIXERR_INVALCONTROL),
            "Ctrl=" + Hex(id) + ", Min=" + Hex(lo) + ", Max=" + Hex(hi));
        return false;
    }
    int64_t raw = 0;
    // The mixer reports failures as negative errno values; the error object gets the positive
    // code.
    if (const int r = m_mixer->GetVolume(CtrlElem(id), CtrlCapture(id), raw); r < 0) {
        m_err->SetError("ZLDTTFBYL7A97BJ", static_cast<uint32_t>(-r), AlsaErrText(r), "Ctrl=" + Hex(id));
        return false;
    }
    *value = MixerValueToScale(raw, lo, hi);
    return true;
}

// A value outside 0 to 65535 is refused, not clamped. Equal limits are accepted here, unlike in
// GetVolume, and give the minimum.
bool CMixerCtrl::SetVolume(int side, int32_t selector, int64_t value)
{
    if (value < 0 || value > 65535) {
        m_err->SetError("D4B2CJUJ7NK2MMF", MIXERR_INVALVALUE, MmErrText(MIXERR_INVALVALUE), "Value=" + Hex(value));
        return false;
    }
    int32_t id = -1;
    int64_t lo = 0, hi = 0;
    if (!m_mixer || !GetVolCtrl(side, selector, &id, &lo, &hi)) {
        m_err->SetError("JDA5EJJS24TFV48", MIXERR_INVALCONTROL, MmErrText(MIXERR_INVALCONTROL),
            "Side=" + Hex(side) + ", Line=" + Hex(selector));
        return false;
    }
    const int64_t raw = MixerScaleToValue(static_cast<uint32_t>(value), lo, hi);
    if (const int r = m_mixer->SetVolume(CtrlElem(id), CtrlCapture(id), raw); r < 0) {
        m_err->SetError(
            "VM323LE6ZUR2REE", static_cast<uint32_t>(-r), AlsaErrText(r), "Ctrl=" + Hex(id) + ", Value=" + Hex(raw));
        return false;
    }
    return true;
}

// Gives 0 without an open mixer, so a poll loop needs no special case.
int CMixerCtrl::PollDescriptors(pollfd* fds, int space)
{
    return m_mixer ? m_mixer->PollDescriptors(fds, space) : 0;
}

// The callback runs on the calling thread. It must not call Init or Close, which would replace the
// function object while it is running.
void CMixerCtrl::HandleEvents()
{
    if (m_mixer && m_mixer->HandleEvents() && m_onChange)
        m_onChange();
}
