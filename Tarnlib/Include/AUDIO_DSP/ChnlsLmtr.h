// Mixing of several channels into one value per sample frame without clipping: every channel
// passes its own envelope-following soft limiter and gate, the sum passes one more limiter
// whose ceiling is full scale. Samples are doubles in the format's integer units.
#pragma once

#include <vector>

#include "WFmtUtil.h"

class LmtrGateProc {
public:
    void Setup(
        const WAVEFORMATEX* fmt, double limiterDb, double gateDb, double attackMs, double releaseMs, int gateType);
    double Process(double x)
    {
        const double a = x < 0 ? -x : x;
        m_env = NextEnvelope(a, m_env);
        const double e = m_env;
        if (e > m_t)
            return x * (2.0 * (e - m_t) + m_t) / (((e - m_t) * m_invT + 1.0) * e);
        if (m_gateType == 0 || e >= m_gate)
            return x;
        if (m_gateType == 1) {
            const double r = e / m_gate;
            return x * r * r;
        }
        if (e <= m_gate / 2)
            return 0.0;
        return x * (2.0 * e - m_gate) / e;
    }
    // The envelope after a magnitude: the attack's step where it rises, else the release's.
    // Both steps are computed and one is kept, so the next sample waits on no comparison;
    // each is the expression (1 - k) a + k env of its own constant k.
    double NextEnvelope(double a, double env) const
    {
        const double up = (1.0 - m_attack) * a + m_attack * env;
        const double down = (1.0 - m_release) * a + m_release * env;
        return a > env ? up : down;
    }
    void Reset() { m_env = 0.0; }
    double GetEnvelope() const { return m_env; }
    double GetThreshold() const { return m_t; }

private:
    friend class CChnlsLmtr; // its block mix runs the channels' limiters side by side

    double m_t = 0.0;
    double m_gate = 0.0;
    double m_invT = 0.0;
    double m_env = 0.0;
    double m_attack = 0.0;
    double m_release = 0.0;
    int m_gateType = 0;
    int m_setup = 0;
};

class CChnlsLmtr {
public:
    CChnlsLmtr(const WAVEFORMATEX* fmt, int channels, double limiterDb, double gateDb, double attackMs,
        double releaseMs, int gateType);
    // values holds exactly GetChnlCount() samples of one frame.
    double MixSample(const double* values)
    {
        double sum = 0.0;
        for (int c = 0; c < m_channels; ++c)
            sum += m_procs[c].Process(values[c]);
        return m_sum.Process(sum);
    }
    // The values of a frame in MixFrames: the channels' samples, then unused places up to
    // a whole number of vectors of eight.
    static size_t FrameStride(int channels) { return size_t(channels + 7) / 8 * 8; }
    // MixSample of n frames, FrameStride values each, into out; the frames are overwritten.
    // The channels' limiters run side by side in vectors, each with the same operations in
    // the same order as its own Process, so every result equals MixSample's.
    void MixFrames(double* frames, size_t n, double* out);
    // False: the channels' limiters two to a register even where the processor has AVX for
    // four; the results are the same, to the bit.
    void UseWideLanes(bool on) { m_wideLanes = on; }
    void Reset();
    int GetChnlCount() const { return m_channels; }

private:
    // The limiters of channels first..first+7 over the n frames, in place.
    void LimitLanes(double* frames, size_t n, int first);
    // The same with four lanes a register, where the processor has AVX.
    void LimitLanesAvx(double* frames, size_t n, int first);
    // The sum of every frame's channels through the sum's limiter into out.
    void LimitSum(const double* frames, size_t n, double* out);
    // The sum of every frame's channels into out, each added in channel order from zero.
    void SumFrames(const double* frames, size_t n, double* out) const;
    // The same for whole groups of four frames with AVX; returns the frames summed.
    size_t SumFramesAvx(const double* frames, size_t n, double* out) const;

    int m_channels = 0;
    std::vector<LmtrGateProc> m_procs;
    LmtrGateProc m_sum;
    std::vector<double> m_sumEnv; // the sum's envelope of each frame of a block
    bool m_wideLanes = true;
};
