// Speech-like material for the benchmarks: a glottal pulse train with a gliding pitch through
// two formant-like resonances, sample by sample; the pulses sound only while voiced.
#pragma once
#include <cmath>

class VoicedSource {
public:
    explicit VoicedSource(int rate)
        : m_rate(rate), m_c1(2 * kR * std::cos(2 * M_PI * 700 / rate)), m_c2(2 * kR * std::cos(2 * M_PI * 1800 / rate))
    { }
    // The next sample (about -1..1 before scaling) at time t.
    double Next(double t, bool voiced)
    {
        m_phase += (110 + 40 * std::sin(2 * M_PI * 0.7 * t)) / m_rate;
        double excite = 0;
        if (m_phase >= 1.0) {
            m_phase -= 1.0;
            excite = voiced ? 1.0 : 0.0;
        }
        const double y = excite + m_c1 * m_y1 - kR * kR * m_y2;
        m_y2 = m_y1;
        m_y1 = y;
        const double z = y + m_c2 * m_z1 - kR * kR * m_z2;
        m_z2 = m_z1;
        m_z1 = z;
        return z;
    }

private:
    static constexpr double kR = 0.97;
    double m_rate, m_c1, m_c2;
    double m_phase = 0, m_y1 = 0, m_y2 = 0, m_z1 = 0, m_z2 = 0;
};
