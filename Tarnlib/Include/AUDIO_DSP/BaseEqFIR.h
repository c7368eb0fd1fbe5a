// Frequency-domain FIR equaliser: designs a linear-phase filter from a desired magnitude
// response and filters interleaved float audio block by block (fast convolution with
// overlap-add). The concrete curves are CGraphicEqFIR and LowCutFilter. The filter is designed
// on N points; it runs on R = N x run factor points, its block the run frame less the overlap
// the design leaves (with a run factor of 1, R = N).
#pragma once

#include <vector>

// Set-up record of every equaliser.
struct EqFirSetup {
    int rate = 0;
    int channels = 1;
    int sizeFactor = 0;  // 0 = the class's own
    int overlapMode = 0; // 0: block = frame/4, 1: frame/2, 2: frame/8
    int bandCount = 0;
    const double* bands = nullptr; // graphic equaliser only
    // Length of the filtering transform as a multiple of N (a power of two): the same filter
    // of the same delay, run on longer blocks with fewer operations per sample.
    int runFactor = 1;
};

class BaseEqFIR {
public:
    BaseEqFIR() = default;
    BaseEqFIR(const BaseEqFIR&) = delete;
    BaseEqFIR& operator=(const BaseEqFIR&) = delete;

    void Init(const EqFirSetup& setup);
    void ProcessBlock(float* block);
    void SetUse(bool on) { m_use = on ? 1 : 0; }
    // Turns the desired magnitudes in the filter spectrum (bins 0..N/2 as (gain, 0)) into the
    // linear-phase filter.
    void SetResponse();

    int GetBlockLen() const { return m_B; }
    int GetDelay() const { return m_delay; }
    bool IsReady() const { return m_ready != 0; }
    int GetN() const { return m_N; }
    int GetChannels() const { return m_channels; }
    double GetBinWidth() const { return m_binWidth; }

protected:
    // Desired linear gain of bin k (first channel); set by the concrete classes.
    void SetDesiredGain(int k, double gain)
    {
        m_filter[2 * k * m_channels] = gain;
        m_filter[2 * k * m_channels + 1] = 0.0;
    }
    void Free();

    double m_resolution = 0.0;
    int m_sizeFactor = 0;

private:
    // Unpacks a packed real spectrum of n points into n/2 + 1 bins for every channel.
    void UnpackToSpectrum(int n, const double* packed, double* spectrum) const;
    // The spectrum of the run length of taps of the design length (t: N values, scratch of R).
    void SetRunFilter(double* taps);

    int m_ready = 0;
    int m_use = 1;
    int m_channels = 1;
    int m_N = 0;
    int m_R = 0;
    int m_H = 0, m_B = 0, m_O = 0, m_F = 0, m_D = 0, m_Z = 0;
    int m_delay = 0;
    double m_invScale = 0.0;
    double m_binWidth = 0.0;

    std::vector<double> m_acc;
    std::vector<double> m_work;
    std::vector<double> m_twiddle;
    std::vector<int> m_ip;
    std::vector<double> m_spec;      // channels x (R + 2)
    std::vector<double> m_filter;    // channels x (N + 2): the design
    std::vector<double> m_run;       // channels x (R + 2): the design at the run length
    std::vector<double> m_delayOnly; // channels x (N + 2)
    std::vector<double> m_window;    // D
};
