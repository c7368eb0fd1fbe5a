// Speech enhancement on interleaved float audio (one or two channels): spectral noise
// suppression (log-spectral amplitude estimator with speech presence probability over a
// minimum-statistics noise floor), a per-hop speech detector on the same analysis, and an
// automatic gain control that looks about three seconds ahead through a delay line.
// One hop (half a frame) per call, in place.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct SpeechEnhSetup {
    int rate = 0;
    int channels = 1;
};

class CAGC_SpeechEnh {
public:
    CAGC_SpeechEnh();
    CAGC_SpeechEnh(const CAGC_SpeechEnh&) = delete;
    CAGC_SpeechEnh& operator=(const CAGC_SpeechEnh&) = delete;

    void Init(const SpeechEnhSetup& setup);
    void Reset();
    void ResetNoiseEst();
    void ProcessBlock(float* hop);
    // Points (x, y): an input peak of -x dBFS maps to -y dBFS; at most five.
    void SetCurve(const std::vector<std::pair<int, int>>& points);
    void SetAttack(double seconds);
    void SetRelease(double seconds);
    void SetVadGate(bool on);
    void SetUse(bool on);
    void SetReduc(double amount);
    // False: every spectrum bin takes the scalar steps (as where there are no vector
    // instructions); wide false: four bins at a time even where the processor has AVX2 for
    // eight. The results are the same, to the bit.
    void UseVectorBins(bool on, bool wide = true)
    {
        m_vectorBins = on;
        m_wideBins = wide;
    }
    int GetHopLen() const { return m_hop; }
    int GetDelay() const { return m_ready ? (m_m - 1) * m_hop + m_overlap : 0; }
    bool IsReady() const { return m_ready != 0; }
    void Free();

    // Gain in dB that the curve gives a peak (linear, full scale 1.0).
    double CurveGain(double peak) const;
    // Newest speech flag of a channel (test and diagnostics).
    bool LastSpeechFlag(int channel) const;
    double GetGainDb(int channel) const { return m_gain[channel]; }
    double GetRelease() const { return m_release; }

private:
    void Analyse();
    // The noise suppression's gain of spectrum bin j, applied, with the bin's smoothing,
    // minimum and speech presence moved on; its a-posteriori ratio goes to m_gamma.
    void EnhanceBin(int j, double* curMin);
    // The same for bins j..j+3 in vector registers: every step is the scalar one, so the
    // results are EnhanceBin's to the bit.
    void EnhanceBins4(int j, double* curMin);
    // Bins j..j+7 in AVX registers, four doubles or eight floats each, the same steps again.
    void EnhanceBins8(int j, double* curMin);
    void DeriveWindows();

    int m_points = 1;
    int m_x[5] = {0, 0, 0, 0, 0};
    int m_y[5] = {0, 0, 0, 0, 0};
    unsigned char m_vadGate = 1;
    unsigned char m_use = 0;
    unsigned char m_ready = 0;
    bool m_vectorBins = true;
    bool m_wideBins = true;
    int m_rate = 0;
    int m_channels = 1;
    int m_N = 0;
    int m_L = 0, m_hop = 0, m_overlap = 0;
    int m_E = 0;
    int m_K = 0, m_subCount = 0;
    int m_warm = 0, m_warmLen = 0;
    double m_invScale = 0.0;
    double m_amount = 0.0;
    double m_attack = 0.5, m_release = 2.0;
    int m_attackWin = 0, m_releaseWin = 0, m_lookAhead = 0;
    int m_bandLo = 0, m_bandHi = 0;
    double m_bandFactor = 0.0;
    double m_hopSec = 0.0;
    int m_u = 0;
    int m_m = 0;
    int m_hist = 0;
    std::vector<float> m_delayLine;
    int m_writePos = 0;
    double m_gain[2] = {0.0, 0.0};
    double m_bandSum[2] = {0.0, 0.0};
    std::vector<float> m_inFrame, m_outFrame;
    std::vector<double> m_frame;
    std::vector<double> m_twiddle;
    std::vector<int> m_ip;
    std::vector<double> m_spec;
    std::vector<double> m_noise, m_prevEnh, m_smooth, m_q;
    std::vector<double> m_invNoise; // 1 / noise, formed when the noise changes
    std::vector<double> m_gamma;    // the last analysis's a-posteriori ratio of each bin
    std::vector<double> m_minima;   // 12 x E
    int m_minCur = 0;
    std::vector<double> m_window;
    std::vector<unsigned char> m_flags;
    std::vector<double> m_target;
};
