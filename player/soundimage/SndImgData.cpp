/*
 * Holds the level image of a recording, with one slot per 0.1 s for the minimum and maximum, and
 * turns PCM into those levels. An interval runs from BeginInterval through MixAndAdd calls to
 * EndInterval; the mix may pass through the speech stage before AddPCM spreads it over the slots.
 * m_cur, m_sample and the slot sums carry the position from call to call. Changed slots are marked
 * in blocks, and TakeSnapshot copies those blocks for the display. m_lock guards the slots and is
 * taken again by nested calls, so it must be recursive.
 */
#include "SndImgData.h"

#include "MainOpt.h"
#include "SmplMinMax.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reads low byte first, so neither the alignment of the buffer nor the byte order of the machine
// matters; FF FF gives -1.
int16_t SampleAt(const uint8_t* p, uint32_t i)
{
    return int16_t(uint16_t(p[2 * i] | p[2 * i + 1] << 8));
}

// Keeps just the low 16 bits of v, so callers bring the value into range first.
void PutSample(uint8_t* p, uint32_t i, int v)
{
    p[2 * i] = uint8_t(v);
    p[2 * i + 1] = uint8_t(unsigned(v) >> 8);
}

} // namespace

SndImgData::SndImgData()
{
    Clear();
}

SndImgData::~SndImgData() = default;

CMainOpt& SndImgData::Opts() const
{
    if (m_pOpts)
        return *m_pOpts;
    static CMainOpt defaults; // never loaded: every getter answers the default
    return defaults;
}

// NotifyChanged runs the callback under this mutex, so a change made from another thread waits
// until a running callback has returned.
void SndImgData::SetNotifier(std::function<void()> notify)
{
    std::lock_guard l(m_notifyMx);
    m_notify = std::move(notify);
}

void SndImgData::Clear()
{
    std::lock_guard l(m_lock);
    viewState.valid = 0;
    m_duration = 0;
    m_display.clear();
    m_slots.clear();
    m_dirty.clear();
    m_changed = true;
    m_complete = false;
    m_cur = -1;
    m_intervalStart = -1;
    m_sample = 0;
    m_peak = 0;
    m_fmt.reset();
    m_lmtr.reset();
    m_frame.clear();
    m_samplesPerSlot = 0;
    m_slotFill = 0;
    m_mixMethod = 0;
    m_speechBlock = 0;
}

void SndImgData::Init(const WAVEFORMATEX& imageFmt, double durationSec)
{
    std::lock_guard l(m_lock);
    Clear();
    m_fmt = WFmtDup(&imageFmt);
    m_duration = durationSec;
    // Ten slots per second, with a last partial slot dropped: 12.37 s gives 123 slots. The clamp
    // keeps the cast to an integer defined for negative or huge durations.
    const double n = std::clamp(durationSec * 10, 0.0, 1e9);
    m_slots.assign(size_t(n), MSS_DESCR {});
    m_dirty.assign((m_slots.size() + kBlockSlots - 1) / kBlockSlots, 1);
    m_samplesPerSlot = int(imageFmt.nSamplesPerSec * 100 / 1000);
    ReadOptions();
}

void SndImgData::ReadOptions()
{
    CMainOpt& o = Opts();
    m_mixMethod = o.GetOptInt("PlayMethMix");
    m_lmtrDb = o.GetOptInt("LmtrCTreshLmtr");
    m_gateDb = o.GetOptInt("LmtrCTreshGate");
    m_attackMs = o.GetOptInt("LmtrCAttack");
    m_releaseMs = o.GetOptInt("LmtrCRelease");
    // 0 stands for no gate, so the stored types move up by one: option value 0 becomes 1.
    m_gateType = o.GetOptBool("LmtrCUseGate") ? o.GetOptInt("LmtrCTypeGate") + 1 : 0;
    m_speechUse = o.GetOptBool("SpeechUse");
    m_speechReduc = o.GetOptInt("SpeechReduc");
    m_speechAgc = o.GetOptBool("SpeechAgcUse");
    m_speechVad = o.GetOptBool("SpeechVadUse");
    m_speechLowRelease = o.GetOptInt("SpeechLowReleaseLen");
}

bool SndImgData::IsEmpty() const
{
    std::lock_guard l(m_lock);
    return m_slots.empty();
}

int SndImgData::SlotCount() const
{
    std::lock_guard l(m_lock);
    return int(m_slots.size());
}

// Skipped and missing slots count as done, because FindEmptySlotAt passes over them. A yes is
// remembered until Clear or ResetLevels; an image without slots is not complete.
bool SndImgData::IsComplete()
{
    if (m_complete)
        return true;
    if (IsEmpty())
        return false;
    if (FindEmptySlotAt(0) == -1)
        m_complete = true;
    return m_complete;
}

void SndImgData::ResetLevels()
{
    {
        std::lock_guard l(m_lock);
        // Missing slots go back to 0 as well and will be tried again; skip marks and bookmarks
        // stay.
        for (MSS_DESCR& s : m_slots) {
            s.state = 0;
            std::fill(std::begin(s.levels), std::end(s.levels), 0.0f);
        }
        MarkAllDirty();
        m_complete = false;
        m_changed = true;
    }
    ReadOptions();
}

void SndImgData::MarkSkipped(double beginSec, double endSec)
{
    std::lock_guard l(m_lock);
    const double n = double(m_slots.size());
    // A slot touched only in part is skipped as a whole. From 1.0 to 2.0 s this marks slots 10 to
    // 19, and an end of 2.05 s adds slot 20. A start beyond the image gives from = n, and the loop
    // does not run.
    const int from = int(std::clamp(beginSec * 10, 0.0, n));
    // The slots the area overlaps: one that starts where the area ends has plain audio.
    const int to = int(std::clamp(std::ceil(endSec * 10 - 1e-6) - 1, -1.0, n - 1));
    for (int i = from; i <= to; ++i) {
        m_slots[size_t(i)].skip = 1;
        MarkDirty(i);
    }
}

// Rounds the area as MarkSkipped does, but changes only slots still waiting for levels; computed
// and skipped ones keep their state.
void SndImgData::MarkMissing(double beginSec, double endSec)
{
    std::lock_guard l(m_lock);
    const double n = double(m_slots.size());
    const int from = int(std::clamp(beginSec * 10, 0.0, n));
    const int to = int(std::clamp(std::ceil(endSec * 10 - 1e-6) - 1, -1.0, n - 1));
    for (int i = from; i <= to; ++i) {
        MSS_DESCR& s = m_slots[size_t(i)];
        if (s.state == 0 && s.skip == 0) {
            s.state = kMissing;
            MarkDirty(i);
        }
    }
    m_changed = true;
}

void SndImgData::MarkMissingRest()
{
    // The extra second puts the end safely past the last slot, and MarkMissing clamps it back.
    MarkMissing(0, double(SlotCount()) / 10 + 1);
}

// ---- finding work

int SndImgData::FindEmptySlot(int first) const
{
    std::lock_guard l(m_lock);
    for (size_t i = size_t(std::max(first, 0)); i < m_slots.size(); ++i)
        if (m_slots[i].state == 0 && m_slots[i].skip == 0)
            return int(i);
    return -1;
}

int SndImgData::FindEmptySlotAt(double sec) const
{
    // A time inside a slot starts the search at the next one, since the audio from there on covers
    // that slot only in part: 0.25 s lies in slot 2, so slot 3 is the first candidate.
    const int a = int(sec * 10);
    // A time on a slot boundary (within 1e-5 s) belongs to the slot that starts there.
    return FindEmptySlot(std::abs(SlotSec(a) - sec) < 1e-5 ? a : a + 1);
}

double SndImgData::FirstEmptySec(double sec) const
{
    const int i = FindEmptySlotAt(sec);
    return i < 0 ? -1.0 : SlotSec(i);
}

// Starts behind the slot that holds sec. Only computed slots count, so skipped or missing ones do
// not end an empty stretch.
double SndImgData::NextFilledSec(double sec) const
{
    if (sec < 0)
        return -1.0;
    std::lock_guard l(m_lock);
    for (size_t i = size_t(int(sec * 10) + 1); i < m_slots.size(); ++i)
        if (m_slots[i].state == 1)
            return SlotSec(int(i));
    return -1.0;
}

// Alternates between the next empty and the next computed slot. With slots 0, 1 and 4 of five
// still empty, the result is 0 to 0.2 and 0.4 to -1, where -1 means up to the end. The reference
// points to a member that the next call rewrites.
const std::vector<SndImgData::INTERVAL_DESCR>& SndImgData::GetEmptyIntervals(double sec)
{
    m_intervals.clear();
    const double a = FirstEmptySec(sec);
    if (a < 0)
        return m_intervals;
    double b = NextFilledSec(a);
    m_intervals.push_back({a, b});
    while (b >= 0) {
        const double c = FirstEmptySec(b);
        if (c < 0)
            break;
        b = NextFilledSec(c);
        m_intervals.push_back({c, b});
    }
    return m_intervals;
}

// ---- feeding PCM

int64_t SndImgData::SlotStartSample(int slot) const
{
    // Worked out from the slot number each time, so rounding does not add up. At 11025 Hz slot 1
    // starts at sample 1102 and slot 2 at 2205, which means slots can differ by one sample.
    return int64_t(slot) * int64_t(m_fmt ? m_fmt->nSamplesPerSec : 0) / 10;
}

void SndImgData::ResetSlotSums()
{
    m_slotFill = 0;
    m_slotMin = m_slotMax = 0;
}

// Decoding may start before the interval, to give the speech stage a run-up. m_sample therefore
// counts from the decoding start while m_cur is already the first slot wanted; AddPCM drops the
// samples in between. With no empty slot left m_cur becomes -1 and MixAndAdd refuses data.
void SndImgData::BeginInterval(double decodeStartSec, double intervalBeginSec, uint32_t blockBytes)
{
    ResetSlotSums();
    m_speechBlock = 0;
    const int c = FindEmptySlotAt(intervalBeginSec);
    if (c < 0 || !m_fmt) {
        m_cur = -1;
        m_intervalStart = -1;
        return;
    }
    m_cur = c;
    m_intervalStart = decodeStartSec;
    // Rounded, because the product can fall just below a whole sample and a plain cast would then
    // be one too low.
    m_sample = std::llround(decodeStartSec * m_fmt->nSamplesPerSec);
    if (IsSpeechOn())
        SetUpSpeech(blockBytes);
}

void SndImgData::SetUpSpeech(uint32_t blockBytes)
{
    m_speech.Speech_Init(m_fmt.get(), int(blockBytes), 0, 0, m_speechLowRelease);
    m_speech.Speech_SetParam(m_speechUse, m_speechReduc, m_speechAgc, m_speechVad);
    m_speech.Speech_SetRelease1();
    // A nonzero size also tells MixAndAdd and EndInterval that the speech stage is set up for this
    // interval.
    m_speechBlock = blockBytes;
}

// Mixes one step of lenBytes per channel and passes it on to the slots. False means that no slot
// is left to fill or that there are no channels, and nothing has been used.
bool SndImgData::MixAndAdd(const uint8_t* const* bufs, const uint32_t* lens, int count, uint32_t lenBytes)
{
    if (m_cur >= 0) {
        std::lock_guard l(m_lock);
        // Slots already computed are passed over; the sums belong to the slot left behind and must
        // not leak into the next.
        while (size_t(m_cur) < m_slots.size() && m_slots[size_t(m_cur)].state == 1)
            ++m_cur, ResetSlotSums();
        if (size_t(m_cur) >= m_slots.size())
            m_cur = -1;
    }
    if (m_cur < 0 || count < 1)
        return false;
    const uint32_t samples = lenBytes / 2;
    // The speech stage writes its output back into this buffer, so it holds at least one speech
    // block.
    m_mix.resize(std::max<size_t>(size_t(samples) * 2, m_speechBlock));
    uint32_t out = samples;
    if (count == 1) {
        if (lens[0])
            std::memcpy(m_mix.data(), bufs[0], size_t(samples) * 2);
        else
            std::fill_n(m_mix.data(), size_t(samples) * 2, uint8_t(0));
    } else {
        int present = 0;
        for (int i = 0; i < count; ++i)
            present += lens[i] != 0;
        out = m_mixMethod == 1 ? MixLimited(bufs, lens, count, samples, present)
                               : MixSimple(bufs, lens, count, samples);
    }
    uint32_t bytes = out * 2;
    if (IsSpeechOn() && m_speechBlock) {
        m_speech.Speech_Convert(m_mix.data(), bytes, false);
        // The call sets bytes anew, and AddPCM goes by that length, not by what went in.
        m_speech.Speech_GetData(m_mix.data(), &bytes, false);
    }
    AddPCM(m_mix.data(), bytes);
    return true;
}

// The average: every present channel divided by their number (truncated towards zero), added
// as 16-bit values; the first channel absent, the sum starts from silence.
uint32_t SndImgData::MixSimple(const uint8_t* const* bufs, const uint32_t* lens, int count, uint32_t samples)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += lens[i] != 0;
    uint8_t* o = m_mix.data();
    if (lens[0] == 0)
        std::fill_n(o, size_t(samples) * 2, uint8_t(0));
    else
        for (uint32_t s = 0; s < samples; ++s)
            PutSample(o, s, SampleAt(bufs[0], s) / n);
    // Dividing before adding keeps the sum within 16 bits: 100, 101 and -5 from three channels
    // give 33 + 33 - 1 = 65. An absent channel has length 0, so its null pointer is not read.
    for (int i = 1; i < count; ++i) {
        const uint32_t m = std::min(samples, lens[i] / 2);
        for (uint32_t s = 0; s < m; ++s)
            PutSample(o, s, int16_t(SampleAt(o, s) + SampleAt(bufs[i], s) / n));
    }
    return samples;
}

// Every present channel through its limiter and gate, the sum through one more; the limiter
// is made again only when the number of present channels changes.
uint32_t SndImgData::MixLimited(
    const uint8_t* const* bufs, const uint32_t* lens, int count, uint32_t samples, int present)
{
    if (present < 1)
        return 0;
    if (!m_lmtr || m_lmtr->GetChnlCount() != present) {
        m_lmtr = std::make_unique<CChnlsLmtr>(
            m_fmt.get(), present, m_lmtrDb, m_gateDb, m_attackMs, m_releaseMs, m_gateType);
        m_frame.assign(size_t(present), 0.0);
    }
    uint8_t* o = m_mix.data();
    for (uint32_t s = 0; s < samples; ++s) {
        std::fill(m_frame.begin(), m_frame.end(), 0.0);
        // The samples of channels that still have data are packed to the front of the frame, and
        // the rest stays 0. Once none has data, the number of samples mixed so far is returned.
        int k = 0;
        for (int i = 0; i < count; ++i)
            if (lens[i] / 2 > s)
                m_frame[size_t(k++)] = SampleAt(bufs[i], s);
        if (k == 0)
            return s;
        // Adding just under a half before cutting off turns 2.6 into 3, 2.5 into 2 and -2.6 into
        // -2. The clamp is needed because PutSample would wrap a larger value.
        const double v = std::trunc(m_lmtr->MixSample(m_frame.data()) + 0.499999);
        PutSample(o, s, int(std::clamp(v, -32768.0, 32767.0)));
    }
    return samples;
}

// Walks the samples through the slots, each slot covering from up to but not including to. At 8000
// Hz slot 1 is 800 to 1600: with m_sample at 700 and 400 samples coming in, 100 are dropped and
// 300 go into the sums, which wait for the next call. Bytes after the last whole block are
// ignored.
void SndImgData::AddPCM(const uint8_t* data, size_t len)
{
    if (len == 0 || m_cur < 0 || !m_fmt)
        return;
    const size_t block = std::max<size_t>(m_fmt->nBlockAlign, 1);
    const int type = SmplTypeOf(m_fmt.get());
    const int64_t count = SlotCount();
    size_t n = len / block, i = 0;
    while (i < n && m_cur >= 0 && m_cur < count) {
        const int64_t from = SlotStartSample(m_cur), to = SlotStartSample(m_cur + 1);
        // The position is already behind this slot, so it is left without levels.
        if (m_sample >= to) {
            ++m_cur, ResetSlotSums();
            continue;
        }
        // Audio before the slot's start (the speech back-off, or a chunk that straddles it),
        // and the audio of a slot computed before, are not needed.
        const bool before = m_sample < from;
        if (before || (m_slotFill == 0 && SlotState(m_cur) == 1)) {
            const size_t skip = size_t(std::min<int64_t>(int64_t(n - i), (before ? from : to) - m_sample));
            i += skip, m_sample += int64_t(skip);
            continue;
        }
        // Limited to the slot's end, so m_sample meets to exactly and the test for a full slot
        // below can use equality.
        const size_t take = size_t(std::min<int64_t>(int64_t(n - i), to - m_sample));
        SmplLevels lv[2];
        SmplMinMax(type, std::min<int>(m_fmt->nChannels, 2), lv, data + i * block, take * block, false);
        // The first piece sets the levels instead of being compared with the zeros from
        // ResetSlotSums; otherwise samples between 5 and 9 would give a minimum of 0.
        m_slotMin = m_slotFill ? std::min(m_slotMin, lv[0].min) : lv[0].min;
        m_slotMax = m_slotFill ? std::max(m_slotMax, lv[0].max) : lv[0].max;
        m_slotFill += int64_t(take);
        i += take, m_sample += int64_t(take);
        if (m_sample == to)
            ComputeSlot();
    }
}

int SndImgData::SlotState(int slot) const
{
    std::lock_guard l(m_lock);
    // The cast turns a negative slot into a huge index, so it also ends up as 0.
    return size_t(slot) < m_slots.size() ? m_slots[size_t(slot)].state : 0;
}

// Stores the sums in slot m_cur and moves on to the next; the callers make sure that m_cur is a
// valid slot.
void SndImgData::ComputeSlot()
{
    {
        std::lock_guard l(m_lock);
        MSS_DESCR& s = m_slots[size_t(m_cur)];
        s.state = 1;
        s.levels[0] = float(m_slotMin);
        s.levels[1] = float(m_slotMax);
        m_peak = std::max({m_peak, std::abs(double(s.levels[0])), std::abs(double(s.levels[1]))});
        MarkDirty(m_cur);
    }
    ++m_cur;
    ResetSlotSums();
}

// Closes a slot that got only part of its samples. Zero joins the range for the silent remainder,
// so 100 to 300 becomes 0 to 300. A slot without samples stays empty.
void SndImgData::FinishSlot()
{
    if (m_slotFill <= 0 || m_cur < 0 || m_cur >= SlotCount())
        return;
    // The rest of the slot is silence.
    m_slotMin = std::min(m_slotMin, 0.0);
    m_slotMax = std::max(m_slotMax, 0.0);
    ComputeSlot();
}

// The order matters: the speech stage is drained first, as its last samples may still fill slots,
// then the partial slot is closed, and only then is m_sample the true end of the audio. When
// complete is false, the partial sums are dropped and the slot stays empty for a later run.
void SndImgData::EndInterval(bool complete, bool dataEnd)
{
    if (m_cur < 0)
        return;
    if (m_speechBlock && IsSpeechOn() && complete) {
        m_speech.Speech_Convert(nullptr, 0, true);
        std::vector<uint8_t> buf(m_speechBlock);
        // Ends when the stage gives nothing more or no slot is left to fill.
        while (!IsComplete() && m_cur >= 0 && m_cur < SlotCount()) {
            uint32_t n = 0;
            m_speech.Speech_GetData(buf.data(), &n, true);
            if (n == 0)
                break;
            AddPCM(buf.data(), n);
        }
    }
    m_speechBlock = 0;
    if (complete)
        FinishSlot();
    if (complete && dataEnd)
        MarkSilentFrom(m_sample);
    ResetSlotSums();
    m_cur = -1;
    m_intervalStart = -1;
    NotifyChanged();
}

// The slots after the last sample of the data hold no audio: a byte rate rounded in the
// recording's format can make the duration a little longer than the data.
void SndImgData::MarkSilentFrom(int64_t sample)
{
    std::lock_guard l(m_lock);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        MSS_DESCR& s = m_slots[i];
        // A slot that began before the end is left to FinishSlot. If the data ends at sample 4100
        // at 8000 Hz, slot 5 starts at 4000 and is not touched, while slot 6 at 4800 is marked.
        if (s.state == 0 && s.skip == 0 && SlotStartSample(int(i)) >= sample) {
            s.state = 1;
            MarkDirty(int(i));
        }
    }
}

void SndImgData::NotifyChanged()
{
    // Set before the callback, so a snapshot taken in answer to it finds the change.
    m_changed = true;
    std::lock_guard l(m_notifyMx);
    if (m_notify)
        m_notify();
}

// ---- the display's copy

void SndImgData::MarkDirty(int slot)
{
    // Callers hold m_lock, which TakeSnapshot also holds while it reads and clears these marks.
    const size_t b = size_t(slot) / kBlockSlots;
    if (b < m_dirty.size())
        m_dirty[b] = 1;
}

void SndImgData::MarkAllDirty()
{
    std::fill(m_dirty.begin(), m_dirty.end(), uint8_t(1));
}

bool SndImgData::TakeSnapshot()
{
    // The flag is cleared before the copy: a change that arrives meanwhile sets it again and is
    // picked up by the next call.
    if (!m_changed.exchange(false))
        return false;
    std::lock_guard l(m_lock);
    // Copying block by block needs two vectors of equal size, so after a size change everything is
    // copied.
    if (m_display.size() != m_slots.size()) {
        m_display = m_slots;
        std::fill(m_dirty.begin(), m_dirty.end(), uint8_t(0));
        return true;
    }
    for (size_t b = 0; b < m_dirty.size(); ++b) {
        if (!m_dirty[b])
            continue;
        const size_t from = b * kBlockSlots, to = std::min(m_slots.size(), from + kBlockSlots);
        std::copy(m_slots.begin() + long(from), m_slots.begin() + long(to), m_display.begin() + long(from));
        m_dirty[b] = 0;
    }
    return true;
}

std::vector<SndImgData::MSS_DESCR> SndImgData::CopySlots() const
{
    std::lock_guard l(m_lock);
    return m_slots;
}

double SndImgData::Peak() const
{
    std::lock_guard l(m_lock);
    return m_peak;
}

// Searches the width from sec on backwards, then the width after it forwards, then the width
// before it backwards. For 10 s and a width of 1 s in a long enough image that is slots 109 to
// 100, 110 to 119 and 99 to 90. The text is copied out while the lock still protects the slot.
std::string SndImgData::GetBookTextNear(double sec, double widthSec) const
{
    std::lock_guard l(m_lock);
    if (sec < 0 || sec >= m_duration)
        return {};
    const int n = int(m_slots.size());
    auto firstText = [&](int from, int to, int step) -> const std::string* {
        for (int i = from; step < 0 ? i >= to : i <= to; i += step)
            if (i >= 0 && i < n && !m_slots[size_t(i)].books.empty())
                return &m_slots[size_t(i)].books.front().text;
        return nullptr;
    };
    const int upper = std::min(int((sec + widthSec) * 10), n);
    if (const std::string* t = firstText(upper - 1, std::max(int(sec * 10), 0), -1))
        return *t;
    if (const std::string* t = firstText(upper, std::min(int((sec + 2 * widthSec) * 10), n) - 1, 1))
        return *t;
    if (const std::string* t = firstText(std::min(int(sec * 10), n) - 1, std::max(int((sec - widthSec) * 10), 0), -1))
        return *t;
    return {};
}

std::vector<SndImgData::INTERVAL_DESCR> SndImgData::DisplayMissing() const
{
    std::vector<INTERVAL_DESCR> out;
    for (size_t i = 0; i < m_display.size(); ++i) {
        if (m_display[i].state != kMissing)
            continue;
        // Both sides come from SlotSec for the same slot number, so exact equality holds for
        // neighbours. Missing slots 3, 4, 5 and 8 give 0.3 to 0.6 and 0.8 to 0.9.
        if (!out.empty() && out.back().end == SlotSec(int(i)))
            out.back().end = SlotSec(int(i) + 1);
        else
            out.push_back({SlotSec(int(i)), SlotSec(int(i) + 1)});
    }
    return out;
}

// ---- bookmark marks

int SndImgData::SlotOfSec(double sec) const
{
    return sec < 0 ? -1 : int(sec * 10);
}

int SndImgData::BookSlotOf(double sec) const
{
    if (m_slots.empty() || sec < 0)
        return -1;
    // With 123 slots a mark at 12.35 s would fall into slot 123 and goes into 122 instead.
    return std::min(SlotOfSec(sec), int(m_slots.size()) - 1);
}

void SndImgData::AddBook(double sec, const MSS_BOOK_DESCR& book)
{
    std::lock_guard l(m_lock);
    const int i = BookSlotOf(sec);
    if (i < 0)
        return;
    // Ids are not compared here; with two equal ids in a slot, BooksAt finds the one added first.
    m_slots[size_t(i)].books.push_back(book);
    MarkDirty(i);
}

// The marks of the slot a time's mark is drawn in (null when there is none) and the id's mark
// in them (end when absent); under the lock. A mark in the last partial 0.1 s lives in the
// last slot, so its removal and update find it there.
std::vector<SndImgData::MSS_BOOK_DESCR>* SndImgData::BooksAt(double sec, uint32_t id, BookIt* it)
{
    const int i = BookSlotOf(sec);
    if (i < 0)
        return nullptr;
    auto& books = m_slots[size_t(i)].books;
    *it = std::find_if(books.begin(), books.end(), [id](const auto& b) { return b.id == id; });
    // Marked before the caller edits the list; both happen under m_lock, so no snapshot can come
    // between.
    MarkDirty(i);
    return &books;
}

void SndImgData::RemoveBook(double sec, uint32_t id)
{
    {
        std::lock_guard l(m_lock);
        BookIt it;
        auto* books = BooksAt(sec, id, &it);
        // The iterator is set only when a list was found, so the null test must come first. An
        // unknown id leaves without a notification.
        if (!books || it == books->end())
            return;
        books->erase(it);
    }
    NotifyChanged();
}

// Replaces the text of the mark in the slot of sec, or adds the mark when the id is not there.
void SndImgData::UpdateBook(double sec, uint32_t id, const std::string& text)
{
    {
        std::lock_guard l(m_lock);
        BookIt it;
        auto* books = BooksAt(sec, id, &it);
        if (!books)
            return;
        if (it != books->end())
            it->text = text;
        else
            books->push_back({id, text});
    }
    // Called after the inner block has released its hold on m_lock, so the callback does not run
    // inside it.
    NotifyChanged();
}
