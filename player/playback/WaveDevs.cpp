/*
 * Builds the list of wave devices for one direction and answers lookups in it by index, device id
 * and text. InitFrom names the PCMs, leaves out certain inputs and stores the rest; the other
 * methods only read that list. An index counts the stored entries, while a device id is the
 * position in the PCM list before anything was skipped, so the two must not be mixed. Lookups that
 * find nothing return -1, and the chained ones pass it on, since At gives null for it.
 */
#include "WaveDevs.h"

#include "STLHelper.h"
#include "MessError.h"
#include "WDevPrm.h"

namespace {

void Prot(const std::string& line)
{
    g_MessErr.Prot("INITWAVES: " + line);
}

// Inputs whose name contains one of these texts are not offered; InitFrom asks this only for the
// recording direction.
bool SkippedInput(const std::string& name)
{
    return name.find("H.264 Audio Encoder") != std::string::npos || name.find("PICOLO") != std::string::npos;
}

// Needs the whole list, because a card name is completed from the description of another PCM.
std::string NameOf(const hvk::platform::WaveOutPcmDev& d, const std::vector<hvk::platform::WaveOutPcmDev>& all)
{
    if (!d.desc.empty())
        return d.desc;
    if (!d.cardName.empty()) {
        // This is a prefix test: card name "USB Aud" takes the description "USB Audio, Front" from
        // the first PCM that has such a beginning. A shorter or empty description does not match.
        for (const auto& o : all)
            if (o.desc.compare(0, d.cardName.size(), d.cardName) == 0)
                return o.desc;
        return d.cardName;
    }
    return d.pcm;
}

} // namespace

void CWaveDevs::Init(int direction)
{
    InitFrom(direction, direction ? hvk::platform::WaveInDevices() : hvk::platform::WaveOutDevices());
}

void CWaveDevs::InitFrom(int direction, const std::vector<hvk::platform::WaveOutPcmDev>& pcms)
{
    m_devs.clear();
    m_direction = direction;
    const char* dir = direction ? "IN" : "OUT";
    Prot(FormatStr("%s: cnt=%d", dir, static_cast<int>(pcms.size())));
    for (size_t d = 0; d < pcms.size(); ++d) {
        const std::string name = TrimSpace(NameOf(pcms[d], pcms));
        if (direction && SkippedInput(name)) {
            Prot(FormatStr("IN: skip(%d, [%s], m=0x%X)", static_cast<int>(d), name.c_str(), -1));
            continue;
        }
        // The id is d, not the new index: if PCM 1 of three inputs is skipped, index 1 holds
        // device id 2.
        m_devs.push_back({name, static_cast<int>(d), pcms[d].mixer, pcms[d].pcm});
        Prot(FormatStr("%s: add(%d, [%s], m=0x%X)", dir, static_cast<int>(d), name.c_str(), pcms[d].mixer));
    }
}

int CWaveDevs::FindById(int devId) const
{
    for (size_t i = 0; i < m_devs.size(); ++i)
        if (m_devs[i].devId == devId)
            return static_cast<int>(i);
    return -1;
}

int CWaveDevs::GetDevId(int index) const
{
    const WaveDev* d = At(index);
    return d ? d->devId : -1;
}

int CWaveDevs::GetMixerId(int devId) const
{
    const WaveDev* d = At(FindById(devId));
    return d ? d->mixerId : -1;
}

const CWaveDevs::WaveDev* CWaveDevs::At(int index) const
{
    return index >= 0 && index < GetCount() ? &m_devs[static_cast<size_t>(index)] : nullptr;
}

// The index must be valid, as GetDevName makes sure before it calls. Of three devices named "Mic",
// the second in the list is shown as "Mic (2)"; a name that occurs once gets no number.
std::string CWaveDevs::DisplayName(int index) const
{
    const std::string& name = m_devs[static_cast<size_t>(index)].name;
    int same = 0, rank = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (m_devs[static_cast<size_t>(i)].name == name) {
            ++same;
            if (i <= index)
                ++rank;
        }
    return same > 1 ? FormatStr("%s (%d)", name.c_str(), rank) : name;
}

std::string CWaveDevs::GetDevName(int index, std::string* identity, std::string* display) const
{
    const WaveDev* d = At(index);
    if (!d)
        return {};
    // Device 3 named "Mic" gives "Mic IIDD3", the form FindByName takes apart.
    if (identity)
        *identity = FormatStr("%s %s%d", d->name.c_str(), "IIDD", d->devId);
    if (display)
        *display = DisplayName(index);
    return d->name;
}

std::string CWaveDevs::GetDevNameById(int devId, std::string* display) const
{
    return GetDevName(FindById(devId), nullptr, display);
}

int CWaveDevs::FindByName(const std::string& text) const
{
    const size_t at = text.find("IIDD");
    // An identity text is resolved by the number after the four marker letters alone, so the name
    // before it is not compared.
    if (at != std::string::npos)
        return FindById(LeadingInt(text.c_str() + at + 4));
    for (int i = 0; i < GetCount(); ++i)
        if (m_devs[static_cast<size_t>(i)].name == text)
            return i;
    return -1;
}

int CWaveDevs::FindIdByName(const std::string& text) const
{
    return GetDevId(FindByName(text));
}

int CWaveDevs::GetPreferredId() const
{
    for (const WaveDev& d : m_devs)
        if (d.pcm == "default")
            return d.devId;
    return -1;
}

// Prefers the "default" PCM, then the first device with a mixer, then the first device; an empty
// list gives -1.
int CWaveDevs::GetDefaultDev() const
{
    const int preferred = GetPreferredId();
    if (preferred != -1)
        return preferred;
    for (const WaveDev& d : m_devs)
        if (d.mixerId != -1)
            return d.devId;
    return m_devs.empty() ? -1 : m_devs.front().devId;
}

std::vector<WaveDevInfo> CWaveDevs::OutputDevices() const
{
    std::vector<WaveDevInfo> out;
    for (int i = 0; i < GetCount(); ++i) {
        WaveDevInfo info;
        GetDevName(i, &info.identity, &info.displayName);
        out.push_back(std::move(info));
    }
    return out;
}

bool CWaveDevs::MatchDevName(std::string& name) const
{
    const std::vector<WaveDevInfo> devs = OutputDevices();
    return ::MatchDevName(devs, name);
}
