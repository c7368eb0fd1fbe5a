/*
 * Turns a SoundInventory into a plain text report inside a CSysSndCont. SysSndInfoFrom makes the
 * container current through a thread-local pointer, empties it and calls the section writers in
 * report order; they print through Out, which appends to that container. The pointer is cleared at
 * the end, so Out does nothing outside a report. The abbreviations the section writers print are
 * explained by Legend, so the two must be changed together.
 */
#include "SysSndInfo.h"

#include "ErrTexts.h"
#include "STLHelper.h"
#include "WaveFormatText.h"

#include <cstdarg>
#include <cstdio>

using hvk::platform::MixerElemInfo;
using hvk::platform::SoundInventory;
using hvk::platform::WaveOutPcmDev;

namespace {

// The container the running report writes to.
thread_local CSysSndCont* t_cont = nullptr;

// The attribute lets the compiler check arguments against the format, which is why sizes are cast
// to unsigned for %u and ranges to long long for %lld.
void Out(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text is formatted completely before it is appended, so its length need not be known here.
// The thread-local target keeps reports on different threads apart.
void Out(const char* format, ...)
{
    if (!t_cont)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatStrV(format, args);
    va_end(args);
    t_cont->Append(text);
}

void Banner(const char* what)
{
    Out("==================== SysSndInfo %s ====================\r\n", what);
}

// The number before each device is its position in the given list, counted from 0.
void Devices(const char* kind, const std::vector<WaveOutPcmDev>& devs)
{
    Out("\r\n\r\n          %u %s device(s)", static_cast<unsigned>(devs.size()), kind);
    for (size_t i = 0; i < devs.size(); ++i) {
        const WaveOutPcmDev& d = devs[i];
        Out("\r\n\r\n%u PCM N=[%s] D=[%s]\r\n     C=%d CN=[%s] M=%d", static_cast<unsigned>(i), d.pcm.c_str(),
            d.desc.c_str(), d.card, d.cardName.c_str(), d.mixer);
    }
}

// Range lines appear only for the abilities the element reports. The dB range continues the line
// of the volume range, so it begins with a space and not with a line break.
void Element(unsigned i, const MixerElemInfo& e)
{
    Out("\r\n  %u ME N=[%s] i=%u p=%s%s c=%s%s", i, e.name.c_str(), e.index, e.playVolume ? "V" : "-",
        e.playSwitch ? "S" : "-", e.capVolume ? "V" : "-", e.capSwitch ? "S" : "-");
    if (e.playVolume)
        Out("\r\n     pmi=%lld pma=%lld", static_cast<long long>(e.playMin), static_cast<long long>(e.playMax));
    // Decibels are held as hundredths: -4650 prints as -46.50.
    if (e.playDb)
        Out(" pdB=%.2f..%.2f", e.playDbMin / 100.0, e.playDbMax / 100.0);
    if (e.capVolume)
        Out("\r\n     cmi=%lld cma=%lld", static_cast<long long>(e.capMin), static_cast<long long>(e.capMax));
    if (e.capDb)
        Out(" cdB=%.2f..%.2f", e.capDbMin / 100.0, e.capDbMax / 100.0);
    if (e.isEnum) {
        Out("\r\n     E=%s n=%u", e.enumCapture ? "capture" : "playback", static_cast<unsigned>(e.enumItems.size()));
        for (size_t k = 0; k < e.enumItems.size(); ++k)
            Out("\r\n   %u MEI N=[%s]", static_cast<unsigned>(k), e.enumItems[k].c_str());
    }
}

void Mixers(const std::vector<SoundInventory::Mixer>& mixers)
{
    Out("\r\n\r\n          %u Mixer device(s)", static_cast<unsigned>(mixers.size()));
    for (size_t m = 0; m < mixers.size(); ++m) {
        const SoundInventory::Mixer& x = mixers[m];
        Out("\r\n\r\n%u MIXER ID=%d N=[%s] CTL=[%s] e=%u", static_cast<unsigned>(m), x.id, x.name.c_str(),
            x.ctl.c_str(), static_cast<unsigned>(x.elems.size()));
        // A mixer that failed to load carries a negative error code. It is reported as a positive
        // number, -2 as "Err 2", and its elements are passed over while the next mixers are still
        // listed.
        if (x.error < 0) {
            Out("%s", SysSndErrLine(static_cast<unsigned>(-x.error), "snd_mixer_load", AlsaErrText(x.error)).c_str());
            continue;
        }
        for (size_t i = 0; i < x.elems.size(); ++i)
            Element(static_cast<unsigned>(i), x.elems[i]);
    }
}

void Decoders(const SoundInventory& inv)
{
    Out("\r\n\r\nFFmpeg=%s", inv.ffmpegVersion.c_str());
    for (const SoundInventory::Decoder& d : inv.decoders) {
        const char* name = WaveFormatTagName(d.tag);
        // A tag without a known name prints empty brackets, and a format without a decoder prints
        // "-", as the legend says.
        Out("\r\n  T=%04Xx N=[%s] Dec=[%s]", d.tag, name ? name : "", d.codec.empty() ? "-" : d.codec.c_str());
    }
}

void Legend()
{
    Out("\r\nPCM:\r\n  N = PCM name\r\n  D = description\r\n  C = card number (-1 none)\r\n  CN = card name\r\n"
        "  M = mixer id (-1 none, 256 the default mixer)");
    Out("\r\nMIXER:\r\n  ID = mixer id\r\n  N = name\r\n  CTL = control device\r\n  e = element count");
    Out("\r\nME = mixer element:\r\n  N = name\r\n  i = index\r\n  p = playback volume (V) and switch (S)\r\n"
        "  c = capture volume (V) and switch (S)\r\n  pmi, pma / cmi, cma = volume range\r\n"
        "  pdB / cdB = range in dB\r\n  E = enumeration of playback or capture items\r\n"
        "MEI = enumeration item:\r\n  N = name");
    Out("\r\nFFmpeg:\r\n  T = format tag\r\n  N = tag name\r\n  Dec = decoder (- none)\r\n");
}

} // namespace

// A text of 70 characters stays whole; one of 71 becomes 66 characters and three dots, 69 in all.
std::string SysSndErrLine(unsigned result, const char* query, const std::string& text)
{
    std::string cut = text.size() > 70 ? text.substr(0, 66) + "..." : text;
    char head[300];
    // The head is limited to the array's size, so a very long query name is cut and cannot overrun
    // it.
    std::snprintf(head, sizeof head, "\r\n          Err %u in %s\r\n     (", result, query);
    return head + cut + ")\r\n";
}

void SysSndInfoFrom(CSysSndCont* cont, const SoundInventory& inv)
{
    if (!cont)
        return;
    // This must come before the first Out call, which would otherwise drop its text.
    t_cont = cont;
    cont->Reset();
    Banner("begin");
    Out("\r\n\r\nALSA=%s Server=[%s]", inv.alsaVersion.c_str(),
        inv.soundServer.empty() ? "none" : inv.soundServer.c_str());
    Out("\r\n\r\n          Sound cards >>\r\n");
    // The card list may itself be a sentence saying that there are no cards, so that wording is
    // handled like an empty list.
    if (inv.cardsText.empty() || inv.cardsText.find("no soundcards") != std::string::npos)
        Out(" No sound cards.\r\n");
    else
        Out("%s", inv.cardsText.c_str());
    Out("          Sound cards <<");
    Devices("WaveIn", inv.inputs);
    Devices("WaveOut", inv.outputs);
    Mixers(inv.mixers);
    Decoders(inv);
    Out("\r\n\r\n");
    Banner("legend");
    Legend();
    Out("\r\n");
    Banner("finish");
    t_cont = nullptr;
}

void SysSndInfo(CSysSndCont* cont)
{
    // The test comes before the collection, so that the system is not queried for a report nobody
    // receives.
    if (cont)
        SysSndInfoFrom(cont, hvk::platform::CollectSoundInventory());
}
