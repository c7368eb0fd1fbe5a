// The wave devices of one direction, as the settings and the device choice see them: a stable
// identity text "name IIDDid", a unique display name, the mixer that goes with a device and
// the default device. Filled once at start-up on the UI thread and only read afterwards.
//
// Device ids are positions in the system's PCM list (WaveOut.h): "default" first where the
// system has it, then every hint of the direction. A device's name is its description; a PCM
// without one takes its card's name, completed from the first description that begins with
// it (the card name field holds only 31 characters), else its PCM name.
#pragma once
#include "WaveDevList.h"
#include "platform/WaveOut.h"

#include <string>
#include <vector>

class CWaveDevs : public IWaveDevList {
public:
    struct WaveDev {
        std::string name;
        int devId = -1;
        int mixerId = -1;
        std::string pcm;
    };

    CWaveDevs() = default;
    // Replaces the list with the system's devices of the direction (1 input, 0 output).
    void Init(int direction);
    // The same from a given PCM list (tests, tools).
    void InitFrom(int direction, const std::vector<hvk::platform::WaveOutPcmDev>& pcms);

    int GetCount() const { return static_cast<int>(m_devs.size()); }
    int FindById(int devId) const;
    int GetDevId(int index) const;
    int GetMixerId(int devId) const override;
    // The name ("" outside the list, the outputs then left as they were).
    std::string GetDevName(int index, std::string* identity = nullptr, std::string* display = nullptr) const;
    std::string GetDevNameById(int devId, std::string* display) const;
    std::string GetDevNameById(int devId) const override { return GetDevNameById(devId, nullptr); }
    int FindByName(const std::string& text) const;
    int FindIdByName(const std::string& text) const override;
    // The id of the "default" PCM, -1 when the list has none.
    int GetPreferredId() const;
    int GetDefaultDev() const override;
    bool MatchDevName(std::string& name) const;
    std::vector<WaveDevInfo> OutputDevices() const override;
    const WaveDev* At(int index) const;

private:
    std::string DisplayName(int index) const;

    std::vector<WaveDev> m_devs;
    int m_direction = 0;
};
