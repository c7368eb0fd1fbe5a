// Fixtures of the MP4 writer tests: a tone, moving test frames, an H.264 stream made by ffmpeg
// and cut into access units, and what ffprobe reads from a written file.
#pragma once
#include "H264Frame.h"
#include "X264Session.h"
#include "WFmtUtil.h"
#include "player/mp4/Mp4Fixtures.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace wfx {

using mp4fx::Bytes;
using mp4fx::Capture;
using mp4fx::Q;

inline bool HaveTools()
{
    return X264Session::Available() && codecfx::Run("command -v ffmpeg && command -v ffprobe");
}

// 16-bit PCM sine of the given frames (every channel alike).
inline Bytes Tone(const WAVEFORMATEX& f, size_t frames, double hz, double amplitude, size_t first = 0)
{
    Bytes out(frames * f.nBlockAlign);
    for (size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * M_PI * hz * double(first + i) / f.nSamplesPerSec);
        for (unsigned c = 0; c < f.nChannels; ++c) {
            uint8_t* p = out.data() + i * f.nBlockAlign + c * (f.wBitsPerSample / 8);
            if (f.wBitsPerSample == 8)
                p[0] = uint8_t(std::lround(128 + 127 * v));
            else {
                const int bytes = f.wBitsPerSample / 8;
                const int64_t s = std::llround(v * (std::ldexp(1.0, 8 * bytes - 1) - 1));
                for (int b = 0; b < bytes; ++b)
                    p[b] = uint8_t(uint64_t(s) >> (8 * b));
            }
        }
    }
    return out;
}

// One YUY2 frame (top-down) with a bar that moves with n and some texture.
inline Bytes Yuy2Frame(int w, int h, int n)
{
    Bytes out(size_t(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = out.data() + (size_t(y) * w + x) * 2;
            const bool bar = ((x + 4 * n) / 16) % 4 == 0;
            p[0] = uint8_t(bar ? 220 : ((x * 7 + y * 3 + n * 5) & 0x7F) + 40);
            p[1] = uint8_t((x & 1) ? 128 + ((y + n) & 31) : 128 - ((x + n) & 31));
        }
    return out;
}

// Sample i of channel c as -1..1.
inline double SampleAt(const WAVEFORMATEX& f, const uint8_t* data, size_t i, unsigned c)
{
    const uint8_t* p = data + i * f.nBlockAlign + c * (f.wBitsPerSample / 8);
    if (f.wBitsPerSample == 8)
        return (p[0] - 128) / 128.0;
    const int bytes = f.wBitsPerSample / 8;
    uint64_t u = 0;
    for (int b = 0; b < bytes; ++b)
        u |= uint64_t(p[b]) << (8 * b);
    const int64_t s = int64_t(u << (64 - 8 * bytes)) >> (64 - 8 * bytes);
    return double(s) / std::ldexp(1.0, 8 * bytes - 1);
}

inline hvk::platform::BITMAPINFOHEADER Header(int w, int h, uint16_t bits, uint32_t compression)
{
    hvk::platform::BITMAPINFOHEADER b {};
    b.biSize = 40;
    b.biWidth = w;
    b.biHeight = h;
    b.biPlanes = 1;
    b.biBitCount = bits;
    b.biCompression = compression;
    b.biSizeImage = uint32_t(((w * bits / 8 + 3) & ~3) * std::abs(h));
    return b;
}

// Access units of an Annex B stream with one slice per picture: each ends with its slice.
inline std::vector<Bytes> AccessUnits(const Bytes& stream)
{
    std::vector<Bytes> units;
    CH264Frame::NAL nal;
    uint32_t begin = 0;
    while (CH264Frame::GetNextNal(stream.data(), uint32_t(stream.size()), CH264Frame::kAnnexB, nal, nal, false))
        if (nal.type == 1 || nal.type == 5) {
            units.emplace_back(stream.begin() + begin, stream.begin() + nal.offset + nal.size);
            begin = nal.offset + nal.size;
        }
    return units;
}

inline bool IsKeyUnit(const Bytes& unit)
{
    CH264Frame::NAL nal;
    while (CH264Frame::GetNextNal(unit.data(), uint32_t(unit.size()), CH264Frame::kAnnexB, nal, nal, false))
        if (nal.type == 5)
            return true;
    return false;
}

// ffprobe's JSON of the file's streams and frames (one run decodes every frame).
inline rapidjson::Document Probe(const std::string& path)
{
    rapidjson::Document doc;
    const std::string json
        = Capture("ffprobe -v error -show_streams -show_frames -of json " + Q(path) + " 2>/dev/null").out;
    doc.Parse(json.c_str());
    return doc;
}

inline const rapidjson::Value* StreamOf(const rapidjson::Document& doc, const char* type)
{
    if (!doc.IsObject() || !doc.HasMember("streams"))
        return nullptr;
    for (const auto& s : doc["streams"].GetArray())
        if (std::string(s["codec_type"].GetString()) == type)
            return &s;
    return nullptr;
}

inline double Num(const rapidjson::Value& v, const char* key)
{
    if (!v.HasMember(key))
        return -1;
    return v[key].IsString() ? std::atof(v[key].GetString()) : v[key].GetDouble();
}

// Key flags of the video frames, in order.
inline std::vector<int> KeyFlags(const rapidjson::Document& doc)
{
    std::vector<int> keys;
    if (!doc.IsObject() || !doc.HasMember("frames"))
        return keys;
    for (const auto& f : doc["frames"].GetArray())
        if (std::string(f["media_type"].GetString()) == "video")
            keys.push_back(f["key_frame"].GetInt());
    return keys;
}

} // namespace wfx
