/*
 * Lists the ALSA mixers and wraps an open one as an IMixerDevice. OpenAlsaMixer builds a
 * CAlsaMixer, whose Open loads the simple elements and keeps the active ones in m_elems; an
 * element's position there is the number that the volume, switch and enum calls take. MixerCards
 * gives the ids, MixerCtlName turns an id into the control name, and OpenAlsaMixer opens that
 * name.
 */
#include "MixerAlsa.h"
#include "WaveOut.h"

#include <alsa/asoundlib.h>
#include <fstream>
#include <sstream>

namespace hvk::platform {

namespace {

// Owns the snd_mixer_t. The pointers in m_elems belong to that handle and are not freed one by
// one.
class CAlsaMixer : public IMixerDevice {
public:
    ~CAlsaMixer() override
    {
        if (m_mixer)
            snd_mixer_close(m_mixer);
    }

    int Open(const std::string& ctl)
    {
        int r = snd_mixer_open(&m_mixer, 0);
        if (r < 0) {
            m_mixer = nullptr;
            return r;
        }
        // The order matters: snd_mixer_load creates the elements through the simple element class,
        // which must be registered by then. On a failure m_mixer stays set and the destructor
        // closes it.
        if ((r = snd_mixer_attach(m_mixer, ctl.c_str())) < 0
            || (r = snd_mixer_selem_register(m_mixer, nullptr, nullptr)) < 0 || (r = snd_mixer_load(m_mixer)) < 0)
            return r;
        // Inactive elements are left out, so positions in m_elems can differ from ALSA's own
        // order: if the second of three is inactive, the third has number 1.
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(m_mixer); e; e = snd_mixer_elem_next(e))
            if (snd_mixer_selem_is_active(e))
                m_elems.push_back(e);
        return 0;
    }

    std::vector<MixerElemInfo> Elements() override
    {
        std::vector<MixerElemInfo> out;
        for (snd_mixer_elem_t* e : m_elems)
            out.push_back(Info(e));
        return out;
    }

    // The front left channel stands for the whole element. When ALSA refuses the call, the result
    // is its negative code and value is not a reading.
    int GetVolume(size_t i, bool cap, int64_t& value) override
    {
        long v = 0;
        snd_mixer_elem_t* e = Elem(i);
        if (!e)
            return -EINVAL;
        const int r = cap ? snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &v)
                          : snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &v);
        value = v;
        return r;
    }

    // Writes the same value to all channels, which evens out any balance between them. The value
    // is in the element's raw units, the scale of playMin to playMax or capMin to capMax, not in
    // dB.
    int SetVolume(size_t i, bool cap, int64_t value) override
    {
        snd_mixer_elem_t* e = Elem(i);
        if (!e)
            return -EINVAL;
        return cap ? snd_mixer_selem_set_capture_volume_all(e, static_cast<long>(value))
                   : snd_mixer_selem_set_playback_volume_all(e, static_cast<long>(value));
    }

    int GetSwitch(size_t i, bool cap, bool& on) override
    {
        int v = 0;
        snd_mixer_elem_t* e = Elem(i);
        if (!e)
            return -EINVAL;
        const int r = cap ? snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &v)
                          : snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &v);
        on = v != 0;
        return r;
    }

    int SetSwitch(size_t i, bool cap, bool on) override
    {
        snd_mixer_elem_t* e = Elem(i);
        if (!e)
            return -EINVAL;
        return cap ? snd_mixer_selem_set_capture_switch_all(e, on ? 1 : 0)
                   : snd_mixer_selem_set_playback_switch_all(e, on ? 1 : 0);
    }

    int GetEnumItem(size_t i, unsigned& item) override
    {
        snd_mixer_elem_t* e = Elem(i);
        return e ? snd_mixer_selem_get_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, &item) : -EINVAL;
    }

    int SetEnumItem(size_t i, unsigned item) override
    {
        snd_mixer_elem_t* e = Elem(i);
        return e ? snd_mixer_selem_set_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, item) : -EINVAL;
    }

    int PollDescriptors(pollfd* fds, int space) override
    {
        // With fds null or too little space nothing is written and the needed count comes back, so
        // a caller can ask for the size first and then call again with an array that large.
        const int n = snd_mixer_poll_descriptors_count(m_mixer);
        if (!fds || space < n)
            return n;
        return snd_mixer_poll_descriptors(m_mixer, fds, static_cast<unsigned>(space));
    }

    // snd_mixer_handle_events returns the number of events handled or a negative code; no events
    // and an error both give false.
    bool HandleEvents() override { return snd_mixer_handle_events(m_mixer) > 0; }

private:
    // A number past the end gives null, which the callers turn into -EINVAL.
    snd_mixer_elem_t* Elem(size_t i) const { return i < m_elems.size() ? m_elems[i] : nullptr; }

    static MixerElemInfo Info(snd_mixer_elem_t* e)
    {
        MixerElemInfo m;
        m.name = snd_mixer_selem_get_name(e);
        m.index = snd_mixer_selem_get_index(e);
        m.playVolume = snd_mixer_selem_has_playback_volume(e);
        m.playSwitch = snd_mixer_selem_has_playback_switch(e);
        m.capVolume = snd_mixer_selem_has_capture_volume(e);
        m.capSwitch = snd_mixer_selem_has_capture_switch(e);
        long a = 0, b = 0;
        // The comma joins the assignments into one statement under the if. The limits stay 0 when
        // the element has no such volume or the query fails.
        if (m.playVolume && snd_mixer_selem_get_playback_volume_range(e, &a, &b) == 0)
            m.playMin = a, m.playMax = b;
        // Some controls have no dB scale, so playDb is set only when the range query succeeds;
        // without it playDbMin and playDbMax mean nothing.
        if (m.playVolume && snd_mixer_selem_get_playback_dB_range(e, &a, &b) == 0)
            m.playDb = true, m.playDbMin = a, m.playDbMax = b;
        if (m.capVolume && snd_mixer_selem_get_capture_volume_range(e, &a, &b) == 0)
            m.capMin = a, m.capMax = b;
        if (m.capVolume && snd_mixer_selem_get_capture_dB_range(e, &a, &b) == 0)
            m.capDb = true, m.capDbMin = a, m.capDbMax = b;
        m.isEnum = snd_mixer_selem_is_enumerated(e);
        if (m.isEnum) {
            m.enumCapture = snd_mixer_selem_is_enum_capture(e);
            const int n = snd_mixer_selem_get_enum_items(e);
            for (int k = 0; k < n; ++k) {
                // One byte less than the buffer is offered, so a long item name is cut at 127
                // bytes and still ends in zero.
                char buf[128] = {};
                if (snd_mixer_selem_get_enum_item_name(e, static_cast<unsigned>(k), sizeof buf - 1, buf) == 0)
                    m.enumItems.emplace_back(buf);
            }
        }
        return m;
    }

    snd_mixer_t* m_mixer = nullptr;
    std::vector<snd_mixer_elem_t*> m_elems;
};

} // namespace

// Writes err on success too, as 0, but text only on failure. Both may be null. A mixer that failed
// halfway is closed when m goes out of scope.
std::unique_ptr<IMixerDevice> OpenAlsaMixer(const std::string& ctl, int* err, std::string* text)
{
    AlsaQuietErrors();
    auto m = std::make_unique<CAlsaMixer>();
    const int r = m->Open(ctl);
    if (err)
        *err = r;
    if (r < 0) {
        if (text)
            *text = "snd_mixer(" + ctl + "): " + snd_strerror(r);
        return nullptr;
    }
    return m;
}

bool MixerDefaultPresent()
{
    // The mixer opened for this test is closed again as the temporary pointer dies.
    return OpenAlsaMixer("default", nullptr, nullptr) != nullptr;
}

std::vector<MixerCardInfo> MixerCards()
{
    AlsaQuietErrors();
    std::vector<MixerCardInfo> out;
    if (MixerDefaultPresent())
        out.push_back({kMixerDefaultId, "default"});
    // snd_card_next takes -1 to mean before the first card and sets card back to -1 after the
    // last, which ends the loop.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        char* name = nullptr;
        if (snd_card_get_name(card, &name) == 0 && name) {
            out.push_back({card, name});
            // snd_card_get_name allocates the string and leaves freeing it to the caller; the list
            // holds its own copy.
            std::free(name);
        }
    }
    return out;
}

std::string MixerCtlName(int mixerId)
{
    if (mixerId == kMixerDefaultId)
        return "default";
    // Card numbers must stay below kMixerDefaultId to be told from the default mixer: 0 gives
    // "hw:0", 256 gives "default", and -1 or 300 gives an empty name.
    if (mixerId >= 0 && mixerId < kMixerDefaultId)
        return "hw:" + std::to_string(mixerId);
    return {};
}

std::string AlsaCardsText()
{
    std::ifstream f("/proc/asound/cards");
    if (!f)
        return {};
    std::ostringstream s;
    // Copies until the end of the stream, since files under /proc report a size of 0.
    s << f.rdbuf();
    return s.str();
}

} // namespace hvk::platform
