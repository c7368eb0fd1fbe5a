// The playback- and recording-device choices of the active profile, kept in the key
// "WaveDevOut" (direction 0) or "WaveDevIn" (direction 1) next to the profile's "Options".
#pragma once

class COptProf;
class CRegNode;

class CWDevSchemes {
public:
    CWDevSchemes(int direction, COptProf* options) : m_direction(direction), m_options(options) { }

    int GetDirection() const { return m_direction; }
    const char* GetKeyName() const { return m_direction == 0 ? "WaveDevOut" : "WaveDevIn"; }
    // The key in the active profile, created empty when missing; hold the store's lock while
    // using it.
    CRegNode* GetSchemeKey();

private:
    int m_direction;
    COptProf* m_options;
};
