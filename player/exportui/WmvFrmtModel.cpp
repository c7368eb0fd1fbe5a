/*
 * Holds the four choices as plain public numbers and works out everything else from the profile's
 * codec lists on each call, so nothing is cached. Picking an audio codec, typing a quality and
 * restoring the defaults write the choices; the counts, the bit rate and the test for defaults
 * only read them. A value the caller puts straight into a field is therefore seen by the next
 * call.
 */
#include "WmvFrmtModel.h"

#include "ExpWmProfile.h"

#include <algorithm>
#include <cstdlib>

CWmvFrmtModel::CWmvFrmtModel(
    const CExpWmProfile& profile, int wmaC, int wmaF, int wmvC, int q, int defQuality, bool video)
    : wmaCodec(wmaC),
      wmaFrmt(wmaF),
      wmvCodec(wmvC),
      quality(q),
      m_profile(profile),
      m_defQuality(defQuality),
      m_video(video)
{ }

bool CWmvFrmtModel::HasAudio() const
{
    return !m_profile.Wma().empty();
}

bool CWmvFrmtModel::HasVideo() const
{
    return m_video && !m_profile.Wmv().empty();
}

int CWmvFrmtModel::FormatCount() const
{
    if (wmaCodec < 0 || size_t(wmaCodec) >= m_profile.Wma().size())
        return 0;
    return int(m_profile.Wma()[size_t(wmaCodec)].codec.formats.size());
}

int CWmvFrmtModel::DefaultFormat(int codec) const
{
    if (codec < 0 || size_t(codec) >= m_profile.Wma().size())
        return -1;
    return m_profile.Wma()[size_t(codec)].codec.FindDefFrmt();
}

void CWmvFrmtModel::SelectAudioCodec(int codec)
{
    wmaCodec = codec;
    wmaFrmt = DefaultFormat(codec);
    // Without formats the index stays as DefaultFormat gave it; otherwise it is forced into the
    // list, so -1 becomes 0.
    if (const int n = FormatCount())
        wmaFrmt = std::clamp(wmaFrmt, 0, n - 1);
}

std::string CWmvFrmtModel::TypeQuality(const std::string& text)
{
    const long v = std::strtol(text.c_str(), nullptr, 10);
    std::string shown;
    // The limits are applied while the value is still a long, so a huge number is not cut by the
    // conversion to int. 500 becomes 101 and then 100 with the text "100", and -7 becomes -1 and
    // goes the same way. 0 or a text without digits gives quality 1 and leaves the text alone.
    quality = int(std::clamp<long>(v, -1, 101));
    if (quality > 100 || quality < 0) {
        quality = 100;
        shown = "100";
    }
    if (quality < 2)
        quality = 1;
    return shown;
}

uint32_t CWmvFrmtModel::BitRateKbps() const
{
    if (!HasVideo() || wmvCodec < 0 || size_t(wmvCodec) >= m_profile.Wmv().size())
        return 0;
    return m_profile.FindFormat(m_profile.WmvFourCC(wmvCodec), uint32_t(quality)) / 1000;
}

void CWmvFrmtModel::RestoreDefaults()
{
    if (HasAudio()) {
        wmaCodec = m_profile.FindDefWmaCodec();
        wmaFrmt = DefaultFormat(wmaCodec);
    }
    if (HasVideo()) {
        wmvCodec = m_profile.FindDefWmvCodec();
        quality = m_defQuality;
    }
}

bool CWmvFrmtModel::CanRestoreDefaults() const
{
    const int defCodec = HasAudio() ? m_profile.FindDefWmaCodec() : -1;
    const int defFrmt = HasAudio() ? DefaultFormat(defCodec) : -1;
    if (wmaCodec != defCodec || wmaFrmt != defFrmt)
        return true;
    return HasVideo() && (quality != m_defQuality || wmvCodec != m_profile.FindDefWmvCodec());
}
