// What the mixer control needs of a sound card's mixer: its simple elements (volumes,
// switches, the capture-source list), their values and the change notices. The ALSA simple
// mixer implements it (MixerAlsa.h); tests give fixed elements.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct pollfd;

namespace hvk::platform {

struct MixerElemInfo {
    std::string name;
    unsigned index = 0;
    bool playVolume = false;
    bool playSwitch = false;
    bool capVolume = false;
    bool capSwitch = false;
    int64_t playMin = 0, playMax = 0;
    int64_t capMin = 0, capMax = 0;
    bool playDb = false;
    int64_t playDbMin = 0, playDbMax = 0; // hundredths of a dB
    bool capDb = false;
    int64_t capDbMin = 0, capDbMax = 0;
    bool isEnum = false;
    bool enumCapture = false;
    std::vector<std::string> enumItems;
};

class IMixerDevice {
public:
    virtual ~IMixerDevice() = default;
    // The elements, in the mixer's order; an element's position is its number below.
    virtual std::vector<MixerElemInfo> Elements() = 0;
    // Volumes and switches: one value written to every channel, the first channel read.
    // Results are ALSA codes (0 success, negative errno).
    virtual int GetVolume(size_t elem, bool capture, int64_t& value) = 0;
    virtual int SetVolume(size_t elem, bool capture, int64_t value) = 0;
    virtual int GetSwitch(size_t elem, bool capture, bool& on) = 0;
    virtual int SetSwitch(size_t elem, bool capture, bool on) = 0;
    virtual int GetEnumItem(size_t elem, unsigned& item) = 0;
    virtual int SetEnumItem(size_t elem, unsigned item) = 0;
    // Change notices: descriptors to watch for input, and the handler to call when one is
    // readable; true when the mixer changed.
    virtual int PollDescriptors(pollfd* fds, int space) = 0;
    virtual bool HandleEvents() = 0;
};

} // namespace hvk::platform
