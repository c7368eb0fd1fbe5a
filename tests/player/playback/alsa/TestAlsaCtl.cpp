// A sound card's control device for the tests, loaded by ALSA as an external control plugin:
// the mixer code then runs over ALSA's own control and simple-mixer layers on a machine
// without a sound card. Its elements are a small card's: the master and PCM playback volumes
// with the master switch, the capture volume and switch, and an input-source list.
//
// The values live in the plugin, shared by every open of it in the process, as a card's are:
// a change made through one open is an event on each other open that has subscribed.
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

struct ElemDef {
    const char* name;
    int type;
    unsigned channels;
    long minimum, maximum;
};

// The index here is the element's key and its event offset, and its numid is the index plus 1.
// Card::values follows the same order, so an element added or moved here must be added or moved
// there too.
constexpr std::array<ElemDef, 6> kElems = {{
    {"Master Playback Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 31},
    {"Master Playback Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 2, 0, 1},
    {"PCM Playback Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 255},
    {"Capture Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 63},
    {"Capture Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 2, 0, 1},
    {"Input Source", SND_CTL_ELEM_TYPE_ENUMERATED, 1, 0, 1},
}};
// The index is the value of "Input Source", so the list must match that element's range of 0 to 1.
constexpr std::array<const char*, 2> kSources = {"Mic", "Line"};

// One open of the control. It lives on the heap because ALSA keeps using ext until the close
// callback, which deletes it.
struct Open {
    snd_ctl_ext_t ext {};
    // The read end is what ALSA polls; NotifyOthers puts in a byte for each event it queues.
    int pipe[2] {-1, -1};
    bool subscribed = false;
    std::deque<unsigned> events; // element offsets changed through another open
};

// The lock guards the values and the list of opens, and also the subscribed flag and event queue
// of each open.
struct Card {
    std::mutex lock;
    // Every element has room for two channels; "Input Source" uses the first one alone.
    std::array<std::array<long, 2>, kElems.size()> values {{{24, 24}, {1, 1}, {200, 200}, {40, 40}, {1, 1}, {0, 0}}};
    std::vector<Open*> opens;
};

// Made on first use and shared by the whole process, so values outlast the opens and a test can
// find what an earlier one set.
Card& TheCard()
{
    static Card card;
    return card;
}

Open* Of(snd_ctl_ext_t* ext)
{
    return static_cast<Open*>(ext->private_data);
}

bool Valid(snd_ctl_ext_key_t key)
{
    return key < kElems.size();
}

// The caller holds the card's lock. The open that made the change gets no event for it.
void NotifyOthers(Card& card, Open* from, unsigned offset)
{
    for (Open* o : card.opens) {
        if (o == from || !o->subscribed)
            continue;
        o->events.push_back(offset);
        // The pipe is non-blocking, so this write cannot stall while the lock is held.
        const char byte = 1;
        (void)!write(o->pipe[1], &byte, 1);
    }
}

int ElemCount(snd_ctl_ext_t*)
{
    return int(kElems.size());
}

int ElemList(snd_ctl_ext_t*, unsigned offset, snd_ctl_elem_id_t* id)
{
    if (offset >= kElems.size())
        return -EINVAL;
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(id, kElems[offset].name);
    return 0;
}

snd_ctl_ext_key_t FindElem(snd_ctl_ext_t*, const snd_ctl_elem_id_t* id)
{
    // A numid counts from 1 and 0 means none was given: numid 3 is key 2. Without a usable numid
    // the name decides.
    const unsigned numid = snd_ctl_elem_id_get_numid(id);
    if (numid > 0 && numid <= kElems.size())
        return numid - 1;
    const char* name = snd_ctl_elem_id_get_name(id);
    for (size_t i = 0; i < kElems.size(); ++i)
        if (name && std::strcmp(name, kElems[i].name) == 0)
            return i;
    return SND_CTL_EXT_KEY_NOT_FOUND;
}

int GetAttribute(snd_ctl_ext_t*, snd_ctl_ext_key_t key, int* type, unsigned* acc, unsigned* count)
{
    if (!Valid(key))
        return -EINVAL;
    *type = kElems[key].type;
    *acc = SND_CTL_EXT_ACCESS_READWRITE;
    *count = kElems[key].channels;
    return 0;
}

int GetIntegerInfo(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* imin, long* imax, long* istep)
{
    if (!Valid(key))
        return -EINVAL;
    *imin = kElems[key].minimum;
    *imax = kElems[key].maximum;
    *istep = 1;
    return 0;
}

int GetEnumeratedInfo(snd_ctl_ext_t*, snd_ctl_ext_key_t key, unsigned* items)
{
    if (!Valid(key) || kElems[key].type != SND_CTL_ELEM_TYPE_ENUMERATED)
        return -EINVAL;
    *items = unsigned(kSources.size());
    return 0;
}

int GetEnumeratedName(snd_ctl_ext_t*, snd_ctl_ext_key_t key, unsigned item, char* name, size_t max)
{
    if (!Valid(key) || item >= kSources.size() || max == 0)
        return -EINVAL;
    // strncpy adds no end mark when the text fills the space, so the last byte is set by hand; max
    // of 0 was refused above, which keeps max - 1 in range.
    std::strncpy(name, kSources[item], max - 1);
    name[max - 1] = 0;
    return 0;
}

int ReadValues(snd_ctl_ext_key_t key, long* out)
{
    if (!Valid(key))
        return -EINVAL;
    Card& card = TheCard();
    std::lock_guard g(card.lock);
    // Copies as many values as the element has channels. That is one for an enumerated element, so
    // ReadEnumerated can pass the address of a single long.
    std::copy_n(card.values[key].begin(), kElems[key].channels, out);
    return 0;
}

// 1 when a value changed, 0 when all stayed; a value out of range is refused.
int WriteValues(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, const long* in)
{
    if (!Valid(key))
        return -EINVAL;
    const ElemDef& def = kElems[key];
    // All channels are checked before anything is stored: {10, 32} for the master volume, whose
    // top is 31, is refused whole and the 10 is not kept.
    for (unsigned c = 0; c < def.channels; ++c)
        if (in[c] < def.minimum || in[c] > def.maximum)
            return -EINVAL;
    Card& card = TheCard();
    std::lock_guard g(card.lock);
    // Writing the values already held sends no event to the other opens.
    if (std::equal(in, in + def.channels, card.values[key].begin()))
        return 0;
    std::copy_n(in, def.channels, card.values[key].begin());
    NotifyOthers(card, Of(ext), unsigned(key));
    return 1;
}

int ReadInteger(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* value)
{
    return ReadValues(key, value);
}

int WriteInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value)
{
    return WriteValues(ext, key, value);
}

int ReadEnumerated(snd_ctl_ext_t*, snd_ctl_ext_key_t key, unsigned* items)
{
    long v = 0;
    // If the key is refused v stays 0, so the caller's item is set even then.
    const int r = ReadValues(key, &v);
    *items = unsigned(v);
    return r;
}

int WriteEnumerated(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned* items)
{
    const long v = long(*items);
    return WriteValues(ext, key, &v);
}

void SubscribeEvents(snd_ctl_ext_t* ext, int subscribe)
{
    std::lock_guard g(TheCard().lock);
    // Just the flag changes; events already queued stay until they are read.
    Of(ext)->subscribed = subscribe != 0;
}

// Hands out one event a call and returns 1, or -EAGAIN when none waits. The queue is read under
// the lock because another open may be adding to it.
int ReadEvent(snd_ctl_ext_t* ext, snd_ctl_elem_id_t* id, unsigned* mask)
{
    Open* o = Of(ext);
    unsigned offset = 0;
    {
        std::lock_guard g(TheCard().lock);
        if (o->events.empty())
            return -EAGAIN;
        offset = o->events.front();
        o->events.pop_front();
    }
    // Takes out the byte that came with this event, so the descriptor does not go on reporting an
    // event already handed over.
    char byte;
    (void)!read(o->pipe[0], &byte, 1);
    ElemList(ext, offset, id);
    // ElemList fills in the interface and name; the numid is added in the form FindElem expects,
    // offset plus 1.
    snd_ctl_elem_id_set_numid(id, offset + 1);
    *mask = SND_CTL_EVENT_MASK_VALUE;
    return 1;
}

void CloseOpen(snd_ctl_ext_t* ext)
{
    Open* o = Of(ext);
    {
        Card& card = TheCard();
        std::lock_guard g(card.lock);
        // Off the list first, under the lock: after that NotifyOthers can no longer reach this
        // open, and its pipe and memory can go.
        card.opens.erase(std::remove(card.opens.begin(), card.opens.end(), o), card.opens.end());
    }
    close(o->pipe[0]);
    close(o->pipe[1]);
    delete o;
}

snd_ctl_ext_callback_t MakeCallbacks()
{
    // Callbacks not set below stay null.
    snd_ctl_ext_callback_t cb {};
    cb.close = CloseOpen;
    cb.elem_count = ElemCount;
    cb.elem_list = ElemList;
    cb.find_elem = FindElem;
    cb.get_attribute = GetAttribute;
    cb.get_integer_info = GetIntegerInfo;
    cb.get_enumerated_info = GetEnumeratedInfo;
    cb.get_enumerated_name = GetEnumeratedName;
    cb.read_integer = ReadInteger;
    cb.write_integer = WriteInteger;
    cb.read_enumerated = ReadEnumerated;
    cb.write_enumerated = WriteEnumerated;
    cb.subscribe_events = SubscribeEvents;
    cb.read_event = ReadEvent;
    return cb;
}

// Every open points to this one table, so it has static lifetime.
const snd_ctl_ext_callback_t kCallbacks = MakeCallbacks();

// Cuts a text that is too long and always ends it; size must be at least 1.
void CopyText(char* to, size_t size, const char* text)
{
    std::strncpy(to, text, size - 1);
    to[size - 1] = 0;
}

} // namespace

extern "C" {

// The macro supplies the parameters handlep, root, conf, name and mode. An error return leaves no
// Open and no pipe behind.
SND_CTL_PLUGIN_DEFINE_FUNC(hvktest)
{
    (void)root;
    (void)conf;
    auto* o = new Open;
    if (pipe2(o->pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        delete o;
        return -errno;
    }
    o->ext.version = SND_CTL_EXT_VERSION;
    o->ext.card_idx = 0;
    CopyText(o->ext.id, sizeof o->ext.id, "HvkTest");
    CopyText(o->ext.driver, sizeof o->ext.driver, "HvkTest");
    CopyText(o->ext.name, sizeof o->ext.name, "Test card");
    CopyText(o->ext.longname, sizeof o->ext.longname, "Test card of the player's tests");
    CopyText(o->ext.mixername, sizeof o->ext.mixername, "Test mixer");
    o->ext.poll_fd = o->pipe[0];
    o->ext.callback = &kCallbacks;
    // This is how Of finds the Open again in each callback.
    o->ext.private_data = o;
    // On failure the open is not yet on the card's list, so closing the pipe and deleting it is
    // enough.
    const int err = snd_ctl_ext_create(&o->ext, name, mode);
    if (err < 0) {
        close(o->pipe[0]);
        close(o->pipe[1]);
        delete o;
        return err;
    }
    {
        Card& card = TheCard();
        std::lock_guard g(card.lock);
        // Listed only once the handle exists; from here on CloseOpen undoes the open.
        card.opens.push_back(o);
    }
    *handlep = o->ext.handle;
    return 0;
}

// Exports the symbol by which ALSA recognises the plugin; its name must be the one used in the
// definition above.
SND_CTL_PLUGIN_SYMBOL(hvktest)

} // extern "C"
