// Writes the demonstration recording: three channels (judge, plaintiff's and defence
// attorneys) of speech, each speaking in turn, with a case docket, bookmarks and file notes.
// Usage: mksample OUT.hvk JUDGE.wav PLAINTIFF.wav DEFENCE.wav (a missing or unreadable
// WAV file is replaced by a tone).
#include "AppInfo.h"
#include "HvkBase.h"
#include "HvkBytes.h"
#include "OneErrInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 22050;
constexpr int kChannels = 3;
constexpr uint64_t kFileTime2026 = 134117568000000000ull; // 2026-01-01 UTC

// Mono 16-bit samples of a PCM WAV file (resampled by picking when the rate differs).
bool ReadWav(const std::string& path, std::vector<int16_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF")
        return false;
    uint32_t rate = 0;
    uint16_t chans = 0, bits = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
        uint32_t n = HvkLe::U32(b.data() + at + 4);
        const size_t body = at + 8;
        if (n > b.size() - body)
            n = uint32_t(b.size() - body); // streamed files leave the size open
        if (id == "fmt " && n >= 16) {
            chans = HvkLe::U16(b.data() + body + 2);
            rate = HvkLe::U32(b.data() + body + 4);
            bits = HvkLe::U16(b.data() + body + 14);
        } else if (id == "data" && chans && bits == 16 && rate) {
            const size_t frames = n / (2u * chans);
            const double step = double(rate) / kRate;
            for (double f = 0; size_t(f) < frames; f += step)
                out.push_back(int16_t(HvkLe::U16(b.data() + body + size_t(f) * 2u * chans)));
            return !out.empty();
        }
        at = body + n + (n & 1);
    }
    return false;
}

// Scales to the RMS level (of full scale), keeping the peaks below full scale.
void Level(std::vector<int16_t>& s, double rms)
{
    double sum = 0, peak = 1;
    for (int16_t v : s) {
        sum += double(v) * v;
        peak = std::max(peak, std::abs(double(v)));
    }
    if (s.empty() || sum <= 0)
        return;
    const double gain = std::min(rms * 32768.0 / std::sqrt(sum / double(s.size())), 32000.0 / peak);
    for (int16_t& v : s)
        v = int16_t(std::lround(v * gain));
}

std::vector<int16_t> Tone(double hz, double seconds)
{
    std::vector<int16_t> s(size_t(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i) {
        const double env = std::min(1.0, std::min(i, s.size() - i) / 2000.0);
        s[i] = int16_t(6000 * env * std::sin(2 * M_PI * hz * double(i) / kRate));
    }
    return s;
}

std::vector<uint8_t> Pcm()
{
    std::vector<uint8_t> w(18, 0);
    HvkLe::PutU16(w.data(), 1);
    HvkLe::PutU16(w.data() + 2, 1);
    HvkLe::PutU32(w.data() + 4, kRate);
    HvkLe::PutU32(w.data() + 8, kRate * 2);
    HvkLe::PutU16(w.data() + 12, 2);
    HvkLe::PutU16(w.data() + 14, 16);
    return w;
}

CHvkBookMark Mark(uint32_t kind, uint32_t number, int64_t pos, const std::string& pub, const std::string& priv,
    const std::string& speaker)
{
    CHvkBookMark m;
    m.nId = int32_t((kind << 28) | number);
    m.nPos = pos;
    m.strPublNote = pub;
    m.strPrivNote = priv;
    m.strSpeaker = speaker;
    m.ftCrUtc = m.ftCrLoc = kFileTime2026 + uint64_t(pos) * 10000000ull / (kRate * 2);
    return m;
}

CHvkDockFld Field(const char* name)
{
    CHvkDockFld f;
    f.bUse = 1;
    f.bIncl = 1;
    f.strName = name;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mksample OUT.hvk [JUDGE.wav PLAINTIFF.wav DEFENCE.wav]\n");
        return 2;
    }
    const std::string out = argv[1];
    const char* names[kChannels] = {"Judge", "Plaintiff's attorney", "Defence attorney"};
    const double tones[kChannels] = {220, 330, 440};
    std::vector<int16_t> voice[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        if (argc <= 2 + c || !ReadWav(argv[2 + c], voice[c])) {
            std::fprintf(stderr, "mksample: no speech for the %s, using a tone\n", names[c]);
            voice[c] = Tone(tones[c], 3.0);
        }
    }
    // Each microphone's gain is set so that the three voices are equally loud.
    for (auto& v : voice)
        Level(v, 0.07);
    // The room settles for a few seconds before the court is in session; then each speaks in
    // turn with half a second between, the others' microphones picking up only room noise.
    const size_t gap = kRate / 2;
    size_t starts[kChannels], total = 4 * kRate;
    for (int c = 0; c < kChannels; ++c) {
        starts[c] = total;
        total += voice[c].size() + gap;
    }
    std::vector<uint8_t> audio(total * kChannels * 2, 0);
    uint32_t noise = 12345;
    for (size_t i = 0; i < total * kChannels; ++i) {
        noise = noise * 1664525u + 1013904223u;
        HvkLe::PutU16(audio.data() + i * 2, uint16_t(int16_t(int(noise >> 24) % 81 - 40)));
    }
    for (int c = 0; c < kChannels; ++c)
        for (size_t i = 0; i < voice[c].size(); ++i) {
            uint8_t* p = audio.data() + ((starts[c] + i) * kChannels + size_t(c)) * 2;
            const int v = std::clamp(int(voice[c][i]) + int16_t(HvkLe::U16(p)), -32768, 32767);
            HvkLe::PutU16(p, uint16_t(int16_t(v)));
        }

    CHvkMeta meta;
    meta.Reset();
    meta.m_audio.wfmt = Pcm();
    meta.m_audio.strFmtName = "PCM";
    meta.m_audio.dwChnlMask = 7;
    meta.m_audio.FixChannels();
    for (int c = 0; c < kChannels; ++c)
        meta.m_audio.chnls[size_t(c)] = {names[c], "Lapel microphone"};
    meta.m_props.strNameApp = "mksample";
    meta.m_props.strUserLog = "clerk";
    meta.m_props.strMachine = "courtroom-3";
    // Written as by this build of the player, so its reports show a real version.
    meta.m_props.nVerApp = CAppInfo::kMajorVersion * 100 + CAppInfo::kMinorVersion;
    meta.m_props.nBuildApp = CAppInfo::kBuildNumber;

    CHvkDock dock;
    dock.Reset();
    dock.m_nKind = 1;
    dock.m_fields = {
        Field("Case number"), Field("Court"), Field("Judge"), Field("Plaintiff's counsel"), Field("Defence counsel")};
    dock.m_notes.nUse = 1;
    dock.m_notes.strTitle = "Remarks";

    CHvkBase base;
    COneErrInfo err;
    if (!base.WriteFile(out, kHvkV2100, meta, dock, nullptr, &err)) {
        std::fprintf(stderr, "mksample: %s\n", err.GetText().c_str());
        return 1;
    }
    const uint32_t avg = kRate * 2;
    structHvkTabl t;
    t.nAudioLen = total * 2;
    t.nPosStep = 1;
    for (uint64_t s = 0; s * kRate < total; ++s)
        t.items.push_back({s * 1000, int64_t(s * avg * kChannels)});
    CHvkTabl tabl;
    tabl.Set(t);
    base.SetTabl(tabl);

    auto at = [&](int c) { return int64_t(starts[c]) * 2; };
    CHvkBook book;
    book.marks = {
        Mark(5, 1, 0,
            "Case number: 2026-CV-0815\r\nCourt: District Court, Room 3\r\nJudge: Hon. M. Alvarez\r\n"
            "Plaintiff's counsel: R. Okafor\r\nDefence counsel: J. Lindqvist\r\nRemarks: Sample hearing\r\n",
            "", ""),
        Mark(0, 2, at(0), "Court in session", "Started four minutes late", names[0]),
        Mark(0, 3, at(1), "Opening statement of the plaintiff", "Check the date of the contract", names[1]),
        Mark(0, 4, at(2), "Objection: delivery of the document", "", names[2]),
    };
    book.marks[0].nDockType = 1;
    base.SetBook(book);
    structHvkFNote notes;
    notes.strNote = "Demonstration recording made by mksample: synthetic speech, not a real hearing.";
    notes.items = {{"Case", "Harlow v. Brightwater Holdings"}, {"Clerk", "A. Nguyen"}};
    base.SetFNote(notes);
    if (!base.AppendAudio(audio.data(), audio.size(), &err)) {
        std::fprintf(stderr, "mksample: %s\n", err.GetText().c_str());
        return 1;
    }
    base.Close();
    // Read back, so that a broken writer breaks the build.
    CHvkBase check;
    if (!check.Open(nullptr, out, 64, nullptr, &err) || check.GetBook().marks.size() != book.marks.size()) {
        std::fprintf(stderr, "mksample: the written file does not read back: %s\n", err.GetText().c_str());
        return 1;
    }
    std::printf("mksample: %s, %.1f s, %d channels\n", out.c_str(), double(total) / kRate, kChannels);
    return 0;
}
