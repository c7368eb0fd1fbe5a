// What the option set needs of the audio devices: the list of present output devices with
// the rule by which a stored device name is matched against it, and the look-ups the device
// schemes make in the wave and mixer lists. The playback subsystem supplies the lists; tests
// supply fixed ones.
#pragma once
#include <memory>
#include <span>
#include <string>
#include <vector>

struct WaveDevInfo {
    std::string identity;    // the text stored in the options for the device
    std::string displayName; // the device's unique display name
};

class IWaveDevList {
public:
    virtual ~IWaveDevList() = default;
    // The present devices, in list order.
    virtual std::vector<WaveDevInfo> OutputDevices() const = 0;
    // Device id of a name or identity text, -1 when none.
    virtual int FindIdByName(const std::string&) const { return -1; }
    // The plain name of a device id, empty when absent.
    virtual std::string GetDevNameById(int) const { return {}; }
    // The mixer of a device id, -1 when none.
    virtual int GetMixerId(int) const { return -1; }
    // The default device's id, -1 for an empty list.
    virtual int GetDefaultDev() const { return -1; }
};

class IMixerDevList {
public:
    virtual ~IMixerDevList() = default;
    // Mixer id of the first mixer of exactly that name, -1 when none.
    virtual int FindIdByName(const std::string& name) const = 0;
    // Name of a mixer id, empty when absent.
    virtual std::string GetNameById(int id) const = 0;
};

// Two passes in list order. First: a device whose identity begins with the name (letter case
// ignored) replaces the name at once by its identity, and the pass goes on with the replaced
// name. Only when that matched nothing: a device whose display name is the beginning of the
// name replaces it the same way. True when any replacement took place.
bool MatchDevName(std::span<const WaveDevInfo> devices, std::string& name);

// The process-wide output device and mixer lists used by the option sets; null means none.
void SetWaveDevList(std::shared_ptr<const IWaveDevList> list);
std::shared_ptr<const IWaveDevList> GetWaveDevList();
void SetMixerDevList(std::shared_ptr<const IMixerDevList> list);
std::shared_ptr<const IMixerDevList> GetMixerDevList();
