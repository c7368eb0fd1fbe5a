// The mixer of the chosen wave device, as the player view uses it: the playback destination
// with its source lines (the wave line among them), the recording destination with its
// sources and how they are selected, a microphone boost, and volumes on a 0..65535 scale.
//
// Over ALSA's simple mixer: the playback destination is the element "Master" (else the first
// element with a playback volume), the other playback elements are its source lines, "PCM"
// being the wave line. The recording destination is the "Capture" element; its sources are
// the items of a "Capture Source"/"Input Source" list (selection method 1) or the elements
// with capture switches (method 2). The boost is the first element whose name says so.
// Change notices: the owner watches PollDescriptors and calls HandleEvents.
//
// UI thread only; no lock.
#pragma once
#include "platform/MixerDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMessError;

// Component types of the lines, with the values the system's mixer interface used.
enum MixerComponent : uint32_t {
    MIXLINE_DST_SPEAKERS = 4,
    MIXLINE_DST_WAVEIN = 7,
    MIXLINE_SRC_UNDEFINED = 0x1000,
    MIXLINE_SRC_LINE = 0x1002,
    MIXLINE_SRC_MICROPHONE = 0x1003,
    MIXLINE_SRC_COMPACTDISC = 0x1005,
    MIXLINE_SRC_WAVEOUT = 0x1008,
    MIXLINE_SRC_AUXILIARY = 0x1009,
};

// Mixer result codes.
constexpr uint32_t MIXERR_INVALLINE = 1024;
constexpr uint32_t MIXERR_INVALCONTROL = 1025;
constexpr uint32_t MIXERR_INVALVALUE = 1026;

// The 0..65535 scale and a control's range, in 64 bits (ALSA ranges exceed 16 bits).
uint32_t MixerValueToScale(int64_t value, int64_t minimum, int64_t maximum);
int64_t MixerScaleToValue(uint32_t scaled, int64_t minimum, int64_t maximum);

struct MixerLine {
    int32_t lineId = -1;
    uint32_t componentType = 0;
    std::string name;
    int32_t controlId = -1; // mute (playback), selection list (recording destination)
    uint32_t controlCount = 0;
    int32_t volumeId = -1;
    int64_t volMin = 0;
    int64_t volMax = 0;
};

class CMixerCtrl {
public:
    using Opener
        = std::function<std::unique_ptr<hvk::platform::IMixerDevice>(int mixerId, int* err, std::string* text)>;

    explicit CMixerCtrl(CMessError* err = nullptr);
    ~CMixerCtrl();
    CMixerCtrl(const CMixerCtrl&) = delete;
    CMixerCtrl& operator=(const CMixerCtrl&) = delete;

    // onChange is called from HandleEvents when the mixer changed (none: no notices).
    bool Init(int mixerId, std::function<void()> onChange, uint32_t openFlags, int recording);
    void Close();
    bool HasLines(int side) const;
    int FindLine(int side, int32_t lineId) const;
    int FindLineByType(int side, uint32_t type) const;
    bool GetVolCtrl(int side, int32_t selector, int32_t* volumeId, int64_t* minimum, int64_t* maximum) const;
    bool HasVolume(int side, int32_t selector) const { return GetVolCtrl(side, selector, nullptr, nullptr, nullptr); }
    bool GetVolume(int side, int32_t selector, uint32_t* value);
    bool SetVolume(int side, int32_t selector, int64_t value);
    bool PlayStart()
    {
        m_playState = 0;
        return true;
    }
    void PlayStop() { m_playState = -1; }

    // Change notices of the open mixer: descriptors to watch (0 when closed), and the handler.
    int PollDescriptors(pollfd* fds, int space);
    void HandleEvents();

    bool IsOpen() const { return m_mixer != nullptr; }
    int GetMixerId() const { return m_mixerId; }
    int GetPlayState() const { return m_playState; }
    int GetSelectMethod() const { return m_selectMethod; }
    int GetMultiSelect() const { return m_multiSelect; }
    int GetDestCount() const { return m_destCount; }
    int GetPlayDest() const { return m_playDest; }
    int GetRecDest() const { return m_recDest; }
    int32_t GetBoostId() const { return m_boost; }
    const std::vector<MixerLine>& Lines(int side) const { return side ? m_recLines : m_playLines; }

    // Opens the mixer of an id (ALSA's simple mixer unless tests set another).
    static void SetOpener(Opener opener);

private:
    bool InitPlayLines();
    bool InitRecLines();
    void FindBoost();
    const MixerLine* LineFor(int side, int32_t selector) const;

    CMessError* m_err;
    std::unique_ptr<CMessError> m_ownErr;
    std::unique_ptr<hvk::platform::IMixerDevice> m_mixer;
    std::vector<hvk::platform::MixerElemInfo> m_elems;
    std::function<void()> m_onChange;
    int m_mixerId = -1;
    int m_multiSelect = 0;
    int m_selectMethod = 0;
    int m_destCount = 0;
    int m_playDest = -1;
    int m_recDest = -1;
    int m_playState = -1;
    std::vector<MixerLine> m_playLines; // sources, then the destination
    std::vector<MixerLine> m_recLines;
    int32_t m_boost = -1;
};
