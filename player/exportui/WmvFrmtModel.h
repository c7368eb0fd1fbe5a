// The rules of the "Windows Media Format" dialog without its widgets: the four choices (audio
// codec and format, video codec, quality 1..100), what a typed quality becomes, the preferred
// format of a newly chosen audio codec, the bit rate shown for the export's frame size, and
// when "Restore Defaults" has something to restore. Positions are indexes into the profile's
// lists, -1 for none.
#pragma once
#include <cstdint>
#include <string>

class CExpWmProfile;

class CWmvFrmtModel {
public:
    CWmvFrmtModel(
        const CExpWmProfile& profile, int wmaCodec, int wmaFrmt, int wmvCodec, int quality, int defQuality, bool video);

    int wmaCodec, wmaFrmt, wmvCodec, quality;

    bool HasAudio() const;
    // The video controls: codecs to choose from and an export with video.
    bool HasVideo() const;
    int FormatCount() const;
    // A new audio codec takes its preferred format (the first when it has none).
    void SelectAudioCodec(int codec);
    // The quality of a typed text: above 100 (or negative) it is 100, and the text to show is
    // then "100" (returned; empty when the text stays); below 2 the quality is 1.
    std::string TypeQuality(const std::string& text);
    // kbit/s of the chosen video codec at the quality for the export's frame size.
    uint32_t BitRateKbps() const;
    void RestoreDefaults();
    bool CanRestoreDefaults() const;

private:
    int DefaultFormat(int codec) const;

    const CExpWmProfile& m_profile;
    int m_defQuality;
    bool m_video;
};
