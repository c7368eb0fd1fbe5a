// Writes the demonstration recording: three channels (judge, plaintiff's and defence
// attorneys) of speech, each speaking in turn, with a case docket, bookmarks and file notes.
// Usage: mksample [--video] OUT.hvk JUDGE.wav PLAINTIFF.wav DEFENCE.wav (a missing or
// unreadable WAV file is replaced by a tone); --video adds a short H.264 stream of numbered
// pictures.
#include "AppInfo.h"
#include "HvkBase.h"
#include "HvkBytes.h"
#include "HvkDockVal.h"
#include "OneErrInfo.h"
#include "SampleVideo.h"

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

constexpr int kVideoW = 320, kVideoH = 240, kVideoFps = 10;
constexpr uint32_t kFourCCH264 = 'H' | '2' << 8 | '6' << 16 | '4' << 24;

void PutTag(std::vector<uint8_t>& b, const char* tag)
{
    b.insert(b.end(), tag, tag + 8);
}

void PutU32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// One video frame record of stream 0 at the position it is written at (no time offset).
void PutFrameRecord(std::vector<uint8_t>& b, const SampleFrame& f)
{
    const uint8_t desc[5] = {uint8_t(f.key ? 1 : 0), 0, 0, 0, 0};
    PutTag(b, "cadr#bgn");
    PutU32(b, uint32_t(20 + sizeof desc + 4 + f.bytes.size() + 8));
    PutU32(b, 0);
    PutU32(b, sizeof desc);
    b.insert(b.end(), desc, desc + sizeof desc);
    PutU32(b, uint32_t(f.bytes.size()));
    b.insert(b.end(), f.bytes.begin(), f.bytes.end());
    PutTag(b, "cadr#end");
}

HvkVideoStrm VideoStream()
{
    HvkVideoStrm v;
    v.nResX = kVideoW, v.nResY = kVideoH, v.dwFourCC = kFourCCH264, v.nBits = 24, v.nRate = kVideoFps;
    v.strCodec = "H.264";
    v.bmi.assign(40, 0);
    const uint32_t fields[] = {40, uint32_t(kVideoW), uint32_t(kVideoH)};
    for (size_t i = 0; i < 3; ++i)
        HvkLe::PutU32(v.bmi.data() + 4 * i, fields[i]);
    HvkLe::PutU16(v.bmi.data() + 12, 1);
    HvkLe::PutU16(v.bmi.data() + 14, 24);
    HvkLe::PutU32(v.bmi.data() + 16, kFourCCH264);
    HvkLe::PutU32(v.bmi.data() + 20, uint32_t(kVideoW * kVideoH * 3));
    return v;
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
    // --video: with a stream of numbered pictures.
    const bool withVideo = argc > 1 && std::string(argv[1]) == "--video";
    if (withVideo)
        --argc, ++argv;
    if (argc < 2) {
        std::fprintf(stderr, "usage: mksample [--video] OUT.hvk [JUDGE.wav PLAINTIFF.wav DEFENCE.wav]\n");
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

    // The numbered pictures, each written just before the audio of its time.
    std::string encoder;
    const std::vector<SampleFrame> video = withVideo
        ? EncodeNumberedFrames(kVideoW, kVideoH, kVideoFps, int(total * kVideoFps / kRate), &encoder)
        : std::vector<SampleFrame>();
    if (withVideo && video.empty())
        std::fprintf(stderr, "mksample: no H.264 encoder in libavcodec, the sample has no video\n");
    const size_t frameBytes = kChannels * 2;
    std::vector<uint8_t> data;
    std::vector<uint64_t> secondPos;
    data.reserve(audio.size() + video.size() * 4096);
    size_t next = 0;
    for (size_t a = 0; a < total; ++a) {
        if (a % kRate == 0)
            secondPos.push_back(data.size());
        for (; next < video.size() && next * kRate / kVideoFps <= a; ++next)
            PutFrameRecord(data, video[next]);
        data.insert(data.end(), audio.begin() + long(a * frameBytes), audio.begin() + long((a + 1) * frameBytes));
    }

    CHvkMeta meta;
    meta.Reset();
    if (!video.empty()) {
        HvkVideoStrmList streams;
        streams.items.push_back(VideoStream());
        meta.SetVideoStrms(streams);
    }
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
    structHvkTabl t;
    t.nAudioLen = total * 2;
    t.nPosStep = 1;
    for (uint64_t s = 0; s < secondPos.size(); ++s)
        t.items.push_back({s * 1000, int64_t(secondPos[s])});
    CHvkTabl tabl;
    tabl.Set(t);
    base.SetTabl(tabl);

    auto at = [&](int c) { return int64_t(starts[c]) * 2; };
    CHvkBook book;
    // The case's values in the stored form of a docket (labelled by slot, as the readers parse
    // it); the definition above names the slots for the windows.
    CHvkDockVal caseValues(1);
    const char* values[] = {"2026-CV-0815", "District Court, Room 3", "Hon. M. Alvarez", "R. Okafor", "J. Lindqvist"};
    for (int i = 0; i < 5; ++i)
        caseValues.SetText(i, values[i]);
    caseValues.m_str[kHvkDockNotes] = "Sample hearing";
    book.marks = {
        Mark(5, 1, 0, caseValues.FormatText(nullptr, true), "", ""),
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
    if (!base.AppendAudio(data.data(), data.size(), &err)) {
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
    std::printf("mksample: %s, %.1f s, %d channels, %zu video frames (%s)\n", out.c_str(), double(total) / kRate,
        kChannels, video.size(), video.empty() ? "none" : encoder.c_str());
    return 0;
}
