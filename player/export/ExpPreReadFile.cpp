#include "ExpPreReadFile.h"

#include "MessError.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Slice starts are sums of slice lengths, compared with this margin. The last second is this
// slice and the earlier ones starting less than a second before it: with the slice exactly a
// second back it would span 1.1 s, and a steady recording would get repeats.
constexpr double kTimeEps = 1e-6;
} // namespace

// A peeking walk over the frames due: the generator's fictive times while it yields them,
// the list's frames otherwise. A list frame taken moves the generator's running time with it,
// so that made-up frames resume after the real ones.
class CExpPreReadFile::Walk {
public:
    Walk(const Exp::SrcCadrList& list, Exp::CPtcPos* gen, size_t at) : m_list(list), m_gen(gen), m_at(at) { }

    // The next frame's time in seconds; false when there is none. untimedEnds: a list frame
    // without a time ends the walk instead of being passed over.
    bool Peek(double* sec, bool untimedEnds)
    {
        if (!m_has && !Fetch(untimedEnds))
            return false;
        *sec = m_sec;
        return true;
    }
    void Take() { m_has = false; }

private:
    bool Fetch(bool untimedEnds)
    {
        if (m_gen) {
            const int64_t t = m_gen->NextFictTime(m_at >= m_list.size());
            if (t >= 0) {
                m_sec = double(t) / 1e7, m_has = true;
                return true;
            }
        }
        for (; m_at < m_list.size(); ++m_at) {
            const Exp::_SrcCadrInf& f = m_list[m_at];
            if (f.time == Exp::_SrcCadrInf::kNoTime) {
                if (untimedEnds)
                    return false;
                continue;
            }
            m_sec = f.time / 1000.0, m_has = true;
            if (m_gen)
                m_gen->nTime = int64_t(f.time) * 10000;
            ++m_at;
            return true;
        }
        return false;
    }

    const Exp::SrcCadrList& m_list;
    Exp::CPtcPos* m_gen;
    size_t m_at;
    bool m_has = false;
    double m_sec = 0;
};

CExpPreReadFile::CExpPreReadFile(CMessError* err) : m_err(err) { }

bool CExpPreReadFile::Init(int policy, const Exp::SrcCadrList* list, uint32_t rate, Exp::CPtcPos* gen, double sliceSec)
{
    m_policy = policy, m_list = list, m_rate = rate, m_gen = gen;
    m_history.insert(m_history.begin(), SentV {});
    const int perSec = sliceSec > 0 ? std::max(int(1 / sliceSec), 1) : 1;
    m_max = int(rate) / perSec + 1;
    return true;
}

int64_t CExpPreReadFile::Plan(int next, int64_t nextTime, double x, double e, bool moreAudio, bool firstFrame,
    int budget, int written, int repeatsWritten)
{
    static const Exp::SrcCadrList kEmpty;
    const Exp::SrcCadrList& list = m_list ? *m_list : kEmpty;
    if (m_history.empty()) {
        m_err->SetError("W2PZ6KQ9TXB0M3R", 87, "The frame plan has no slice.");
        return -1;
    }
    const size_t start = std::min<size_t>(size_t(std::max(next, 0)), list.size());
    if (m_gen)
        m_gen->nTime = nextTime;
    const int R = int(m_rate);
    Walk walk(list, m_gen, start);
    // The real frames of the slice.
    int c = 0;
    bool first = firstFrame;
    double t = 0;
    while (walk.Peek(&t, false)) {
        if (t > e && !first)
            break;
        walk.Take();
        ++c;
        if (t > e)
            break; // the export starts with a picture; the switch stays set
        first = false;
    }
    int s = written + c - int(R * e);
    // Frames due within the next second.
    int ahead = 0;
    while (walk.Peek(&t, true) && t <= e + 1) {
        walk.Take();
        ++ahead;
    }
    const int a = ahead + (first ? 1 : 0) - R;
    // What the last second carried.
    int sum = 0;
    for (size_t i = 1; i < m_history.size(); ++i) {
        if (m_history[i].start < x - 1.0 + kTimeEps) {
            m_history.erase(m_history.begin() + ptrdiff_t(i), m_history.end());
            break;
        }
        sum += m_history[i].frames;
    }
    const int T = e >= 1 ? R : int(R * e + 0.4999);
    int r = 0;
    if (sum + c < T || s < 0) {
        if (a > 0) {
            int take = 0;
            if (m_policy != kPolicyAvi)
                take = std::min(a, T - sum - c);
            else if (s < 0)
                take = std::min({std::abs(s), a, T - sum - c});
            take = std::max(take, 0);
            c += take, s += take;
        }
        if (sum + c < T || s < 0) {
            if (m_policy != kPolicyAvi) {
                r = T - sum - c;
                if (s < 0 && std::abs(s) > r)
                    r = std::abs(s);
            } else if (s < 0 && repeatsWritten < budget && (written > 0 || c > 0)) {
                r = std::min(std::abs(s), budget - repeatsWritten);
            }
        }
    } else if (sum + c > T && a < 0 && moreAudio && !first) {
        c -= std::min({sum + c - T, c, std::abs(a)});
    }
    if (r > 0 && c + r > m_max)
        r = m_max - c;
    int l = c + r;
    if (!first && l + sum > T + 1)
        l = sum <= T ? T - sum + 1 : 0;
    m_history[0] = {l, x};
    return int64_t(uint64_t(uint32_t(r)) << 32 | uint32_t(c));
}
