// The playback- and recording-device choices of the active profile, kept in the key
// "WaveDevOut" (direction 0) or "WaveDevIn" (direction 1) next to the profile's "Options":
// one key per choice, named by its scheme id, holding "WDevName", "MDevName" and "UseMDev".
// Ids are never stored; they are looked up by name on every load.
#pragma once
#include "WDevPrm.h"

#include <memory>

class COptProf;
class CRegNode;
class CRegValue;
class IWaveDevList;
class IMixerDevList;

class CWDevSchemes {
public:
    CWDevSchemes(int direction, COptProf* options) : m_direction(direction), m_options(options) { }

    int GetDirection() const { return m_direction; }
    const char* GetKeyName() const { return m_direction == 0 ? "WaveDevOut" : "WaveDevIn"; }
    // The key in the active profile, created empty when missing; hold the store's lock while
    // using it.
    CRegNode* GetSchemeKey();
    CRegNode* GetNode() { return GetSchemeKey(); }

    // The device lists of the direction; unset, the process-wide output and mixer lists serve.
    void SetDevLists(std::shared_ptr<const IWaveDevList> waves, std::shared_ptr<const IMixerDevList> mixers);

    CRegValue* FindEntry(const CWDevPrm& query);
    bool Load(CWDevPrm& prm);
    int NextId();
    int Store(CWDevPrm& prm);
    bool IsStoredValid(const CWDevPrm& prm);
    void Remove(const CWDevPrm& prm);
    void RemoveAll();
    bool Complete(CWDevPrm& prm);
    // Brings a choice in line with the present devices and the stored entries (see the
    // source for the steps); with store the result is written.
    void CheckPrm(CWDevPrm& prm, bool store);

private:
    std::shared_ptr<const IWaveDevList> Waves() const;
    std::shared_ptr<const IMixerDevList> Mixers() const;

    int m_direction;
    COptProf* m_options;
    std::shared_ptr<const IWaveDevList> m_waves;
    std::shared_ptr<const IMixerDevList> m_mixers;
};
