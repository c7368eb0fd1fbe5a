// What the option set needs of the audio output devices: the list of present devices and the
// rule by which a stored device name is matched against it. The playback subsystem supplies
// the list; tests supply a fixed one.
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
    // The present output devices, in list order.
    virtual std::vector<WaveDevInfo> OutputDevices() const = 0;
};

// A device matches when its identity begins with the name (letter case ignored); when none
// does, when its display name is the beginning of the name. On a match the name becomes the
// identity of the last matching device and the result is true; otherwise the name is left
// alone. An empty name matches every device by the first test.
bool MatchDevName(std::span<const WaveDevInfo> devices, std::string& name);

// The process-wide output device list used by the option sets; null means no device present.
void SetWaveDevList(std::shared_ptr<const IWaveDevList> list);
std::shared_ptr<const IWaveDevList> GetWaveDevList();
