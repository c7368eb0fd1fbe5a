// The ALSA output: a non-blocking PCM, interleaved U8 or S16, the exact rate, periods of about
// 30 ms and a buffer of six of them. Also the list of output PCMs and the format query.
#include "WaveOut.h"
#include "MixerAlsa.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace hvk::platform {

namespace {

// In microseconds, like the ALSA time calls that take it: 30000 times 6 periods asks for a buffer
// of 180000, or 180 ms.
constexpr unsigned kPeriodUs = 30000;
constexpr unsigned kAlsaPeriods = 6;

// Swallows alsa-lib's own messages; failures still reach the callers as return codes.
void Silent(const char*, int, const char*, int, const char*, ...) { }

// unique_ptr calls its deleter only for a non-null handle, so an empty PcmPtr closes nothing.
struct PcmCloser {
    void operator()(snd_pcm_t* p) const { snd_pcm_close(p); }
};
using PcmPtr = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
using HwParamsPtr = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

// Every depth other than 8 becomes S16_LE, so unsupported depths must be turned away before this
// point, as WaveOutQueryFormatPcm does with IsPlayable.
snd_pcm_format_t AlsaFormat(const WaveOutFormat& f)
{
    return f.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
}

// Takes the negative ALSA code as returned and gives text such as "snd_pcm_open(default): Device
// or resource busy".
std::string AlsaText(const char* call, const std::string& pcm, int err)
{
    return std::string(call) + "(" + pcm + "): " + snd_strerror(err);
}

bool OpenPcm(const std::string& name, PcmPtr& out, WaveOutError& err)
{
    AlsaQuietErrors();
    snd_pcm_t* p = nullptr;
    // Non-blocking, so a PCM that is in use answers -EBUSY at once instead of holding the caller
    // until it is free.
    const int r = snd_pcm_open(&p, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (r < 0) {
        err.Set(r == -EBUSY ? WaveOutErrKind::Busy : WaveOutErrKind::Alsa, r, AlsaText("snd_pcm_open", name, r));
        return false;
    }
    // The handle is handed over only on success; a failed open leaves out as it was.
    out.reset(p);
    return true;
}

// Access, sample format, channels and exact rate on a fresh parameter set.
int RestrictFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, const WaveOutFormat& f)
{
    // Starts from everything the device can do, and each later call narrows that set. The first
    // negative code skips the remaining steps and is what the caller gets.
    int r = snd_pcm_hw_params_any(pcm, hw);
    if (r >= 0)
        r = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (r >= 0)
        r = snd_pcm_hw_params_set_format(pcm, hw, AlsaFormat(f));
    if (r >= 0)
        r = snd_pcm_hw_params_set_channels(pcm, hw, f.channels);
    // The last argument 0 asks for exactly this rate: a device limited to 48000 refuses 44100 here
    // instead of playing at a neighbouring rate.
    if (r >= 0)
        r = snd_pcm_hw_params_set_rate(pcm, hw, f.rate, 0);
    return r;
}

// Plays through one PCM. Open must have succeeded before frames are written, delayed, dropped,
// paused or recovered, since those methods use m_pcm unchecked. Wake touches only the eventfd,
// never the PCM, which is what lets another thread call it.
class CAlsaSink : public IWaveSink {
public:
    explicit CAlsaSink(std::string name) : m_name(std::move(name)) { }
    ~CAlsaSink() override
    {
        // Also right for a sink that never opened, as Close checks for a null PCM.
        Close();
        if (m_wake >= 0)
            ::close(m_wake);
    }

    bool Open(const WaveOutFormat& fmt, uint32_t& bufferFrames, WaveOutError& err) override
    {
        if (!OpenPcm(m_name, m_pcm, err))
            return false;
        // The order matters: ConfigureSw needs the hardware parameters installed and reads the
        // m_period that ConfigureHw stores.
        if (!ConfigureHw(fmt, err) || !ConfigureSw(err)) {
            // Releases the device at once, so a failed Open does not keep it busy.
            m_pcm.reset();
            return false;
        }
        // Non-blocking, so that the read in Wait returns at once when the poll ended without a
        // Wake.
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wake < 0) {
            err.Set(WaveOutErrKind::System, errno, "eventfd");
            m_pcm.reset();
            return false;
        }
        // The size the device granted, in frames, which may differ from the 180 ms asked for.
        bufferFrames = static_cast<uint32_t>(m_buffer);
        return true;
    }

    long WriteFrames(const uint8_t* data, uint32_t frames) override
    {
        const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm.get(), data, frames);
        // A full buffer is no error: it counts as 0 frames taken. A positive result may be less
        // than frames, and the caller must offer the rest again; other negative codes pass through
        // in the form Recover expects.
        if (n == -EAGAIN)
            return 0;
        return static_cast<long>(n);
    }

    int64_t DelayFrames() override
    {
        snd_pcm_sframes_t d = 0;
        if (snd_pcm_delay(m_pcm.get(), &d) < 0)
            return 0; // an underrun: everything written has been played
        return d;
    }

    void Wait(std::chrono::milliseconds most, bool forRoom) override
    {
        // One slot for the wake descriptor and up to eight for those of the PCM.
        pollfd fds[9];
        int n = 0;
        fds[n++] = {m_wake, POLLIN, 0};
        // Without forRoom only a Wake or the timeout ends the wait; free space in the buffer does
        // not.
        if (forRoom) {
            const int c = snd_pcm_poll_descriptors(m_pcm.get(), fds + 1, 8);
            if (c > 0)
                n += c;
        }
        ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(most.count()));
        // One read sets the counter back to 0 however many wakes came: after three Wakes it holds
        // 3, and the next Wait sleeps again. Left unread, it would end every later poll at once.
        uint64_t v = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_wake, &v, sizeof v);
    }

    void Wake() override
    {
        // The counter holds the signal until Wait reads it, so a Wake that comes just before the
        // poll is not lost.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = ::write(m_wake, &one, sizeof one);
    }

    void Drop() override
    {
        // Dropping discards the queued frames and leaves the PCM stopped, where it takes no
        // writes; preparing it lets the next written frame start it again.
        snd_pcm_drop(m_pcm.get());
        snd_pcm_prepare(m_pcm.get());
    }

    bool Pause(bool on) override
    {
        // False tells the caller that the device has no pause of its own.
        if (!m_canPause)
            return false;
        // A PCM that is not running has nothing to pause, so the request is skipped and still
        // reported as done. Resuming is passed on in any state.
        if (snd_pcm_state(m_pcm.get()) == SND_PCM_STATE_RUNNING || !on)
            snd_pcm_pause(m_pcm.get(), on ? 1 : 0);
        return true;
    }

    bool Recover(int err) override
    {
        // An underrun stops the PCM; once prepared it accepts frames again, and true tells the
        // caller to go on writing.
        if (err == -EPIPE)
            return snd_pcm_prepare(m_pcm.get()) >= 0;
        if (err == -ESTRPIPE) {
            // After a system suspend the driver may answer -EAGAIN until it is back. Ten tries 10
            // ms apart wait about 100 ms before falling back to a plain prepare.
            for (int i = 0; i < 10; ++i) {
                const int r = snd_pcm_resume(m_pcm.get());
                if (r == -EAGAIN) {
                    ::usleep(10000);
                    continue;
                }
                // A device that cannot resume is prepared afresh, which gives up what was still
                // queued.
                return r >= 0 || snd_pcm_prepare(m_pcm.get()) >= 0;
            }
            return snd_pcm_prepare(m_pcm.get()) >= 0;
        }
        return false;
    }

    // The wake descriptor stays open until the sink goes: Wake may still come from another
    // thread while the writer closes (a command wakes it after posting the close).
    void Close() override
    {
        // Queued frames are thrown away, not played out. A second Close finds no PCM and does
        // nothing.
        if (m_pcm)
            snd_pcm_drop(m_pcm.get());
        m_pcm.reset();
    }

private:
    bool ConfigureHw(const WaveOutFormat& fmt, WaveOutError& err)
    {
        snd_pcm_hw_params_t* raw = nullptr;
        snd_pcm_hw_params_malloc(&raw);
        HwParamsPtr hw(raw);
        int r = RestrictFormat(m_pcm.get(), hw.get(), fmt);
        if (r < 0) {
            // A refusal here means the format itself does not fit, hence BadFormat; a failure to
            // install the finished set below is reported as Alsa.
            err.Set(WaveOutErrKind::BadFormat, r, AlsaText("snd_pcm_hw_params", m_name, r));
            return false;
        }
        // Period and buffer are wishes: a device that refuses them keeps its own sizes.
        snd_pcm_hw_params_t* keep = nullptr;
        // The copy is taken before the wishes because one may succeed and the next fail, leaving
        // hw narrowed by half a request. Restoring it keeps the format and drops both wishes.
        snd_pcm_hw_params_malloc(&keep);
        HwParamsPtr saved(keep);
        snd_pcm_hw_params_copy(saved.get(), hw.get());
        // At 44100 Hz this asks for periods of about 1323 frames and a buffer of about 7938.
        unsigned period = kPeriodUs, buffer = kPeriodUs * kAlsaPeriods;
        if (snd_pcm_hw_params_set_period_time_near(m_pcm.get(), hw.get(), &period, nullptr) < 0
            || snd_pcm_hw_params_set_buffer_time_near(m_pcm.get(), hw.get(), &buffer, nullptr) < 0)
            snd_pcm_hw_params_copy(hw.get(), saved.get());
        r = snd_pcm_hw_params(m_pcm.get(), hw.get());
        if (r < 0) {
            err.Set(WaveOutErrKind::Alsa, r, AlsaText("snd_pcm_hw_params", m_name, r));
            return false;
        }
        // Read back after installing, as the "near" calls may settle on other sizes.
        snd_pcm_hw_params_get_buffer_size(hw.get(), &m_buffer);
        snd_pcm_hw_params_get_period_size(hw.get(), &m_period, nullptr);
        m_canPause = snd_pcm_hw_params_can_pause(hw.get()) != 0;
        return true;
    }

    // Starts on the first frame (a short last record must play too); wakes per period.
    bool ConfigureSw(WaveOutError& err)
    {
        // Stack storage that goes when the function returns, so there is nothing to free.
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        int r = snd_pcm_sw_params_current(m_pcm.get(), sw);
        if (r >= 0)
            r = snd_pcm_sw_params_set_start_threshold(m_pcm.get(), sw, 1);
        // Poll reports room only once a whole period is free, which keeps the writer from waking
        // for a few frames at a time. The floor of 1 covers a period size of 0.
        if (r >= 0)
            r = snd_pcm_sw_params_set_avail_min(m_pcm.get(), sw, m_period > 0 ? m_period : 1);
        if (r >= 0)
            r = snd_pcm_sw_params(m_pcm.get(), sw);
        if (r < 0) {
            err.Set(WaveOutErrKind::Alsa, r, AlsaText("snd_pcm_sw_params", m_name, r));
            return false;
        }
        return true;
    }

    std::string m_name;
    PcmPtr m_pcm;
    // Stays -1 until Open creates the eventfd; the destructor tests for that.
    int m_wake = -1;
    // Buffer and period are counted in frames, not bytes or microseconds.
    snd_pcm_uframes_t m_buffer = 0;
    snd_pcm_uframes_t m_period = 0;
    bool m_canPause = false;
};

std::string HintText(void* hint, const char* id)
{
    // The string is allocated by the library and owned by the caller; a missing hint is null and
    // becomes an empty string.
    char* t = snd_device_name_get_hint(hint, id);
    std::string s = t ? t : "";
    std::free(t);
    return s;
}

std::string OneLine(std::string s)
{
    // "HDA Intel\nFront speakers" becomes "HDA Intel, Front speakers". The replacement holds no
    // newline, so the loop ends.
    for (size_t at; (at = s.find('\n')) != std::string::npos;)
        s.replace(at, 1, ", ");
    return s;
}

// The card a PCM name points at ("CARD=PCH", "hw:1,0", "plughw:CARD=1"), -1 for none.
int CardOf(const std::string& pcm)
{
    std::string card;
    // CARD= is looked for first because such names contain a colon too: in "hw:CARD=PCH,DEV=0" the
    // colon rule would yield "CARD=PCH" instead of "PCH". "default" matches neither rule and ends
    // as -1.
    const size_t at = pcm.find("CARD=");
    if (at != std::string::npos)
        card = pcm.substr(
            at + 5, pcm.find(',', at) == std::string::npos ? std::string::npos : pcm.find(',', at) - at - 5);
    else if (const size_t colon = pcm.find(':'); colon != std::string::npos)
        card = pcm.substr(colon + 1,
            pcm.find(',', colon) == std::string::npos ? std::string::npos : pcm.find(',', colon) - colon - 1);
    if (card.empty())
        return -1;
    // Takes a card number as well as an id, so "1" and "PCH" both work.
    const int idx = snd_card_get_index(card.c_str());
    return idx < 0 ? -1 : idx;
}

std::string CardName(int card)
{
    char* name = nullptr;
    // A negative card stops here, before the library is asked.
    if (card < 0 || snd_card_get_name(card, &name) < 0)
        return {};
    std::string s = name ? name : "";
    std::free(name);
    return s;
}

std::vector<WaveOutPcmDev> Enumerate(const char* direction)
{
    AlsaQuietErrors();
    const bool defaultMixer = MixerDefaultPresent();
    std::vector<WaveOutPcmDev> out;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) >= 0) {
        for (void** h = hints; *h; ++h) {
            const std::string io = HintText(*h, "IOID");
            // A hint without IOID serves both directions, so it is kept for either.
            if (!io.empty() && io != direction)
                continue;
            WaveOutPcmDev d;
            d.pcm = HintText(*h, "NAME");
            if (d.pcm.empty())
                continue;
            d.desc = OneLine(HintText(*h, "DESC"));
            d.card = CardOf(d.pcm);
            d.cardName = CardName(d.card);
            // The card's own mixer comes first; only "default" without a card may use the default
            // mixer, and -1 means none.
            d.mixer = d.card >= 0 ? d.card : (d.pcm == "default" && defaultMixer ? kMixerDefaultId : -1);
            // "default" goes to the front and so gets device id 0.
            if (d.pcm == "default")
                out.insert(out.begin(), d);
            else
                out.push_back(d);
        }
        snd_device_name_free_hint(hints);
    }
    if (out.empty() || out.front().pcm != "default") {
        // The default PCM often has no hint; it is listed when the system can open it.
        snd_pcm_t* p = nullptr;
        const int r = snd_pcm_open(&p, "default",
            std::string(direction) == "Input" ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (r == 0)
            snd_pcm_close(p);
        // Busy proves that the PCM exists, so it is listed although it could not be opened just
        // now.
        if (r == 0 || r == -EBUSY)
            out.insert(out.begin(),
                WaveOutPcmDev {"default", "Default Audio Device", -1, {}, defaultMixer ? kMixerDefaultId : -1});
    }
    return out;
}

std::mutex g_devLock;
// Empty until the first request. Positions in this list are the device ids, so a refresh can
// change which PCM an id means.
std::optional<std::vector<WaveOutPcmDev>> g_devs;

bool OutputIsOurs()
{
    const char* env = std::getenv("HVK_WAVE_OUT");
    const std::string v = env ? env : "";
    // rfind with position 0 matches only at the start, making this a prefix test. An unset
    // variable counts as empty and gives false.
    return v == "null" || v.rfind("file:", 0) == 0;
}

} // namespace

void AlsaQuietErrors()
{
    // The handler is global to alsa-lib, so one installation serves every caller.
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(Silent); });
}

std::unique_ptr<IWaveSink> MakeWaveSinkAlsa(const std::string& pcmName)
{
    return std::make_unique<CAlsaSink>(pcmName);
}

std::vector<WaveOutPcmDev> WaveOutDevices()
{
    // Held during the first enumeration too, so threads arriving together share one probe. Callers
    // get a copy and can use it without the lock.
    std::lock_guard<std::mutex> g(g_devLock);
    if (!g_devs)
        g_devs = Enumerate("Output");
    return *g_devs;
}

std::vector<WaveOutPcmDev> WaveOutRefreshDevices()
{
    // Probing devices can be slow, so it runs before the lock is taken and readers keep the old
    // list meanwhile.
    std::vector<WaveOutPcmDev> fresh = Enumerate("Output");
    std::lock_guard<std::mutex> g(g_devLock);
    g_devs = fresh;
    return fresh;
}

std::vector<WaveOutPcmDev> WaveInDevices()
{
    // Not cached: each call probes the devices again.
    return Enumerate("Input");
}

std::string WaveOutPcmName(unsigned deviceId)
{
    const std::vector<WaveOutPcmDev> devs = WaveOutDevices();
    // An id past the end gives an empty name, which WaveOutQueryFormat takes as a refusal.
    return deviceId < devs.size() ? devs[deviceId].pcm : std::string();
}

bool WaveOutQueryFormatPcm(const std::string& pcmName, const WaveOutFormat& fmt, WaveOutError* err)
{
    WaveOutError e;
    PcmPtr p;
    // An unplayable format stops before the device is opened and leaves e unset; that is how the
    // last branch tells it from a failed open.
    bool ok = fmt.IsPlayable() && OpenPcm(pcmName, p, e);
    if (ok) {
        snd_pcm_hw_params_t* raw = nullptr;
        snd_pcm_hw_params_malloc(&raw);
        HwParamsPtr hw(raw);
        // Unlike RestrictFormat, the test calls leave the parameter set unchanged, and nothing is
        // installed on the device.
        ok = snd_pcm_hw_params_any(p.get(), hw.get()) >= 0
            && snd_pcm_hw_params_test_access(p.get(), hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED) == 0
            && snd_pcm_hw_params_test_format(p.get(), hw.get(), AlsaFormat(fmt)) == 0
            && snd_pcm_hw_params_test_channels(p.get(), hw.get(), fmt.channels) == 0
            && snd_pcm_hw_params_test_rate(p.get(), hw.get(), fmt.rate, 0) == 0;
        if (!ok)
            e.Set(WaveOutErrKind::BadFormat, -EINVAL, "the device \"" + pcmName + "\" does not take the format");
    } else if (!e.IsError())
        e.Set(WaveOutErrKind::BadFormat, -EINVAL, "only 8- and 16-bit PCM plays");
    if (err)
        *err = e;
    return ok;
}

bool WaveOutQueryFormat(unsigned deviceId, const WaveOutFormat& fmt)
{
    if (OutputIsOurs())
        return fmt.IsPlayable(); // the null and file devices take every playable layout
    const std::string pcm = WaveOutPcmName(deviceId);
    return !pcm.empty() && WaveOutQueryFormatPcm(pcm, fmt);
}

} // namespace hvk::platform
