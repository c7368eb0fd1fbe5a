// Pitch-preserving time stretch: synchronised overlap-add with a waveform-similarity search.
// Each call takes Sa input frames and gives L output frames, so the speed is Sa / L. A stereo
// input is stretched as its mono mix, written to both channels.
#pragma once

#include <vector>

struct TimeStretchSetup {
    int rate = 0;
    int channels = 1;
    double speed = 1.0;
};

class CTimeStretch {
public:
    // Speeds a stage accepts; values outside are clamped where they enter.
    static constexpr double kMinSpeed = 0.5;
    static constexpr double kMaxSpeed = 3.0;
    static double ClampSpeed(double x);

    void Init(const TimeStretchSetup& setup);
    // False while still priming or not ready.
    bool SetSpeed(double x);
    void Reset();
    void ProcessHop(const float* in, float* out);
    void Flush(float* out) const;
    int GetFlushLen() const;

    int GetInHopLen() const { return m_inLen; }
    int GetOutHopLen() const { return m_outLen; }
    int GetDelay() const { return m_delay; }
    bool IsReady() const { return m_ready != 0; }
    int GetChannels() const { return m_channels; }
    double GetSpeed() const { return m_speed; }
    int GetOverlap() const { return m_L; }
    int GetSearchLen() const { return m_2S; }

    // Lag of the best match of the current reference (exposed for tests of the search).
    int FindBestLag();
    const std::vector<double>& Buffer() const { return m_buf; }
    const std::vector<double>& Reference() const { return m_ref; }

private:
    unsigned char m_ready = 0;
    unsigned char m_busy = 0;
    int m_2L = 0, m_L = 0, m_2S = 0;
    int m_inLen = 0, m_outLen = 0;
    int m_B = 0;
    int m_Sa = 0;
    int m_delay = 0;
    int m_countdown = 0;
    int m_channels = 1;
    int m_bestLag = 0;
    double m_speed = 1.0;
    std::vector<double> m_buf;    // B mono samples
    std::vector<double> m_tail;   // L
    std::vector<double> m_window; // L
    std::vector<double> m_ref;    // 2L
    // Work areas of the similarity search.
    std::vector<float> m_refF;  // 2L, the reference in single precision
    std::vector<float> m_bufF;  // B, the buffer in single precision
    double m_refEnergy = 0.0;   // sum of the reference's squares
    std::vector<float> m_score; // 2S single-precision scores
};
