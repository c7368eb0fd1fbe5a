// Voice activity of one mono channel, frame by frame: band magnitude (100 Hz to 2 kHz)
// against a minimum-statistics noise floor, confirmed by a pitch peak in the real cepstrum
// (70 to 350 Hz). Returns 1.0 for no voice, otherwise the band-to-noise ratio.
#pragma once

#include <vector>

struct VoiceActvSetup {
    int tag = 0; // the caller's own value, kept and not used
    int rate = 0;
};

class VoiceActv {
public:
    VoiceActv() = default;
    ~VoiceActv() { Free(); }
    VoiceActv(const VoiceActv&) = delete;
    VoiceActv& operator=(const VoiceActv&) = delete;

    void Init(const VoiceActvSetup& setup);
    void Reset();
    int GetHopLen() const { return m_hop; }
    bool IsReady() const { return m_ready != 0; }
    double ProcessFrame(const float* samples);
    void Free();

    int GetN() const { return m_N; }
    int GetSubWindowLen() const { return m_K; }
    int GetWarmUpLen() const { return m_warmLen; }
    int GetBandLo() const { return m_lo; }
    int GetBandHi() const { return m_hi; }
    int GetLagMin() const { return m_lagMin; }
    int GetLagMax() const { return m_lagMax; }

private:
    // The pitch peak of a cepstrum and what the decision takes from around it.
    struct CepstrumPeak {
        int at = -1;          // lag of the peak; -1 without candidates
        double peak = 0.0;    // its value
        double second = 0.0;  // the largest other candidate (-HUGE_VAL without one)
        double triple = 0.0;  // the peak with its two neighbours
        double sideSum = 0.0; // |values| around the peak, the three left out
        int sideCount = 0;
        int width = 0; // of the neighbourhood; 0 or less: none
    };
    enum class Verdict { No, Yes, Unsure };

    // Voiced or not from the cepstrum of the magnitudes; decided with fast logarithms where
    // that is certain, otherwise with std::log10.
    bool CepstrumVoiced();
    // The cepstrum of these log magnitudes (bins values) into m_spec, and its peak.
    CepstrumPeak Cepstrum(const double* logs);
    bool Voiced(const CepstrumPeak& p) const;
    // The decision for a cepstrum known only to within `err` of the exact one in every value.
    Verdict VoicedWithin(const CepstrumPeak& p, double err) const;

    int m_ready = 0;
    int m_resetPending = 0;
    int m_tag = 0;
    int m_rate = 0;
    int m_N = 0;
    int m_hop = 0, m_kept = 0;
    int m_bins = 0;
    int m_K = 0, m_subCount = 0;
    int m_warm = 0, m_warmLen = 0;
    int m_lo = 0, m_hi = 0;
    int m_lagMin = 0, m_lagMax = 0;
    std::vector<float> m_frame;
    std::vector<double> m_windowed;
    std::vector<double> m_twiddle;
    std::vector<int> m_ip;
    std::vector<double> m_spec;
    std::vector<double> m_mag;
    std::vector<double> m_logs;
    std::vector<double> m_noise;
    std::vector<double> m_minima; // 12 x bins
    int m_minCur = 0;
    std::vector<double> m_window;
};
