/*
 * Watches several microphones and reports when one speaker starts or takes over, or when several
 * talk at once. Process and ProcessHops differ only in how they feed the detectors; both run Step,
 * which lets Choose mark the dominant and active channels, updates the durations and has Decide
 * compare this step with the previous one. An overlap that grows out of a single speaker is held
 * in m_pending until it proves to be a handover or lasts.
 */
#include "ChnlsActvCtrl.h"

#include <algorithm>

bool CChnlsActvCtrl::Init(const WAVEFORMATEX* fmt, int count, int watched)
{
    if (!fmt || count < 1)
        return false;
    Free();
    m_count = count;
    m_watched = watched;
    m_det.resize(size_t(count));
    m_cur.assign(size_t(count), {});
    m_prev.assign(size_t(count), {});
    for (int i = 0; i < count; ++i) {
        m_det[size_t(i)] = std::make_unique<CChnlActv>();
        if (!m_det[size_t(i)]->Init(i, *fmt))
            return false;
    }
    m_ready = true;
    Restart();
    return true;
}

// Call this after Init, which creates new detectors with default settings. The repeat interval is
// at least 10 seconds.
void CChnlsActvCtrl::SetParams(int sensitivity, int holdMs, int repeatSec)
{
    m_repeat = std::max(repeatSec, 10);
    for (auto& d : m_det)
        if (d)
            d->SetParams(sensitivity, holdMs);
}

void CChnlsActvCtrl::Restart()
{
    if (m_det.empty())
        return;
    for (auto& d : m_det)
        if (d)
            d->Reset();
    std::fill(m_cur.begin(), m_cur.end(), ChnlActvState {});
    std::fill(m_prev.begin(), m_prev.end(), ChnlActvState {});
    m_pending = m_last = {};
    dJumpPos = -1.0;
}

void CChnlsActvCtrl::Free()
{
    m_det.clear();
    m_cur.clear();
    m_prev.clear();
    m_pending = m_last = {};
    results.clear();
    m_count = 0;
    m_ready = false;
    m_watched = -1;
    dJumpPos = -1.0;
}

int CChnlsActvCtrl::Process(
    const uint8_t* const* buffers, const uint32_t* lengths, double t, double* durations, ChnlActvEvent* event)
{
    if (!buffers)
        return kNothing;
    return Step([&](CChnlActv& d, int i) { return d.Process(buffers[i], lengths[i]); }, lengths, t, durations, event);
}

int CChnlsActvCtrl::ProcessHops(const ChnlActvHop* const* hops, const size_t* nHops, const uint32_t* lengths, double t,
    double* durations, ChnlActvEvent* event)
{
    if (!hops || !nHops)
        return kNothing;
    return Step(
        [&](CChnlActv& d, int i) {
            // Matches CChnlActv::Process, where an empty block also resets the channel and counts
            // as new data.
            if (lengths[i] == 0) {
                d.Reset();
                return true;
            }
            return d.ApplyHops(hops[i], nHops[i]);
        },
        lengths, t, durations, event);
}

template<class Feed>
int CChnlsActvCtrl::Step(Feed feed, const uint32_t* lengths, double t, double* durations, ChnlActvEvent* event)
{
    if (!lengths || !durations || !event || !m_ready || m_count < 1 || m_cur.empty() || m_prev.empty())
        return kNothing;
    std::fill(m_cur.begin(), m_cur.end(), ChnlActvState {});
    *event = {};
    for (int i = 0; i < m_count; ++i) {
        CChnlActv& d = *m_det[size_t(i)];
        // Without a completed hop there is nothing new to judge, so the channel starts from its
        // previous flags instead of cleared ones.
        if (!feed(d, i))
            m_cur[size_t(i)] = m_prev[size_t(i)];
        m_cur[size_t(i)].ratio = d.GetRatio();
        m_cur[size_t(i)].rms = d.GetRms();
    }
    // Choose must see the durations as the last step left them; the loop after it then advances
    // them by the flags just set.
    Choose();
    for (int i = 0; i < m_count; ++i) {
        CChnlActv& d = *m_det[size_t(i)];
        d.UpdateActivity(m_cur[size_t(i)].active != 0, lengths[i]);
        m_cur[size_t(i)].duration = durations[i] = d.GetDuration();
    }
    // Once a channel has been reset, its last event is forgotten, so the same speaker can be
    // reported again without waiting for the repeat interval.
    for (int j = 0; j < m_count; ++j)
        if (lengths[j] == 0 && m_last.channel == j)
            m_last = {};
    const int result = Decide(t, event);
    m_prev = m_cur;
    return result;
}

// The dominant channel of the step and which channels are active.
void CChnlsActvCtrl::Choose()
{
    int a = -1;
    for (int i = 0; i < m_count; ++i) {
        const CChnlActv& d = *m_det[size_t(i)];
        const double r = m_cur[size_t(i)].ratio;
        const bool candidate = r > d.GetThreshold() || d.GetDuration() > 0;
        if (candidate && r > 0 && (a < 0 || r > m_cur[size_t(a)].ratio))
            a = i;
    }
    if (a < 0)
        return;
    // The previous dominant channel. If its RMS was 0.10, a newcomer at 0.08 reaches only 0.8 of
    // it and does not take over while that activity lasts.
    int c = -1;
    for (int i = 0; i < m_count && c < 0; ++i)
        if (m_prev[size_t(i)].dominant)
            c = i;
    // A speaker still in an activity keeps the floor unless the newcomer is nearly as loud.
    if (c >= 0 && c != a && m_det[size_t(c)]->GetDuration() > 0 && m_prev[size_t(c)].rms > 0
        && m_cur[size_t(a)].rms / m_prev[size_t(c)].rms < 0.9)
        a = c;
    ChnlActvState& sa = m_cur[size_t(a)];
    sa.dominant = 1;
    // The channel may have been chosen only because its activity is still within the hold time, so
    // its own ratio decides whether it is active.
    sa.active = sa.ratio > m_det[size_t(a)]->GetThreshold();
    const bool scaled = sa.ratio > 0 && sa.rms > 0;
    for (int j = 0; j < m_count; ++j) {
        if (j == a)
            continue;
        ChnlActvState& sj = m_cur[size_t(j)];
        bool on = sj.ratio > m_det[size_t(j)]->GetThreshold();
        // Keeps one voice heard by two microphones from counting twice. Against a dominant ratio
        // of 20 and RMS of 0.10, a channel with 19 and 0.05 passes on ratio (0.95) but fails on
        // RMS (0.5).
        if (on && scaled)
            on = sj.ratio / sa.ratio > 0.9 && sj.rms / sa.rms > 0.9;
        sj.active = on;
    }
}

int CChnlsActvCtrl::Decide(double t, ChnlActvEvent* event)
{
    int e = 0, f = 0, g = -1, h = -1;
    for (int i = 0; i < m_count; ++i) {
        if (InActivity(m_cur, i)) {
            ++e;
            if (g < 0)
                g = i;
        }
        if (InActivity(m_prev, i)) {
            ++f;
            if (h < 0)
                h = i;
        }
    }
    const bool watchedStarted
        = m_watched >= 0 && m_watched < m_count && InActivity(m_cur, m_watched) && !InActivity(m_prev, m_watched);
    // e and f count the channels in activity now and before, g and h are the first of each. A drop
    // from several to one counts as kOne only if the remaining channel is above its threshold;
    // otherwise it was merely on hold and is ended.
    int result = e > 1 && f <= 1 ? kSeveral : kNothing;
    if (f == 0) {
        if (e == 1)
            result = kOne;
    } else if (f > 1 && e == 1) {
        CChnlActv& dg = *m_det[size_t(g)];
        if (dg.GetRatio() > dg.GetThreshold())
            result = kOne;
        else
            dg.EndActivity();
    }
    if (e == 1 && f == 1 && g != h)
        result = kOne;
    if (result != kNothing) {
        const int channel = result == kOne ? g : -1;
        // With an interval of 10, an event from t = 5 is suppressed at 12 and reported again at
        // 15, because suppression leaves m_last.time alone.
        if (result == m_last.kind && channel == m_last.channel && m_repeat > t - m_last.time)
            result = kNothing;
        else
            m_last = {result, channel, t};
    }
    if (result == kSeveral && f == 1) {
        if (watchedStarted)
            return kWatched;
        // The second voice may be taking over, so the newcomer is noted and nothing is reported
        // yet.
        int other = -1;
        for (int i = 0; i < m_count && other < 0; ++i)
            if (i != h && InActivity(m_cur, i))
                other = i;
        m_pending = {kSeveral, other, t};
        return kNothing;
    }
    if (m_pending.kind != 0) {
        // If the newcomer alone remains, the overlap was a handover and goes out as kOne; if
        // another channel remains or twice the hold time passes, it goes out as kSeveral. The
        // event time is negative, the seconds since the overlap began. The event can be filled
        // while the result is kNothing, so callers must look at both.
        const double elapsed = t - m_pending.time;
        if (result == kOne) {
            if (m_pending.channel == g) {
                m_pending.kind = kOne;
                m_last = m_pending;
                result = kNothing;
            }
            *event = m_pending;
            event->time = -elapsed;
            m_pending = {};
        } else if (elapsed > 2 * m_det[0]->GetHold()) {
            m_last = m_pending;
            m_last.channel = -1;
            *event = m_pending;
            event->time = -elapsed;
            m_pending = {};
        }
    }
    if (watchedStarted)
        return result != kNothing || m_last.kind == kSeveral ? kWatched : kNothing;
    return result;
}
