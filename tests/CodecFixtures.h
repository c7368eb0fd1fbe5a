// Compressed-audio fixtures made at test time: espeak-ng speaks a sentence, ffmpeg encodes
// it into a WAV file (or raw MP3 frames); the test reads the format record and data back.
#pragma once
#include <fcntl.h>
#include <sys/file.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace codecfx {

class FixtureDir {
public:
    FixtureDir()
    {
        std::string t = "/tmp/hvk_codecfx_XXXXXX";
        if (!mkdtemp(t.data()))
            throw std::runtime_error("mkdtemp");
        m_path = t;
    }
    ~FixtureDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline bool Run(const std::string& cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// Files a suite makes once for the whole test run. ctest starts each test in a process of its
// own, so a suite's set-up would otherwise encode the same clips again for every test. The
// folder lies in the build tree, named after the recipe, so a changed recipe makes new files;
// a lock makes the first process build them while the others wait, and only a folder whose
// making finished is used.
class SharedFixtureDir {
public:
    // recipe: every text the files depend on (commands, sizes); make builds them into the
    // folder and says whether it succeeded.
    template<typename Make> SharedFixtureDir(const std::string& recipe, Make make)
    {
        const std::string root = std::string(HVK_TEST_BINARY_DIR) + "/test-fixtures";
        m_path = root + "/" + std::to_string(std::hash<std::string> {}(recipe));
        Run("mkdir -p '" + root + "'");
        const int lock = ::open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
            throw std::runtime_error("fixture lock " + m_path);
        m_made = Run("test -f '" + File(".made") + "'");
        if (!m_made && Run("rm -rf '" + m_path + "' && mkdir '" + m_path + "'") && make(*this))
            m_made = Run("touch '" + File(".made") + "'");
        ::close(lock); // also lets go of the lock
    }
    bool Made() const { return m_made; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
    bool m_made = false;
};

inline std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The "fmt " record and the "data" bytes of a WAV file.
struct WavParts {
    std::vector<uint8_t> fmt;
    std::vector<uint8_t> data;
};

inline bool ReadWav(const std::string& path, WavParts& out)
{
    const auto b = ReadAll(path);
    if (b.size() < 12)
        return false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
        const size_t len = Le32(&b[at + 4]);
        const size_t body = at + 8;
        const size_t end = std::min(b.size(), body + len);
        if (id == "fmt ")
            out.fmt.assign(b.begin() + long(body), b.begin() + long(end));
        else if (id == "data")
            out.data.assign(b.begin() + long(body), b.begin() + long(end));
        at = body + len + (len & 1);
    }
    if (out.fmt.size() == 16)
        out.fmt.resize(18, 0); // a plain PCM record without the extra-size field
    return !out.fmt.empty() && !out.data.empty();
}

inline const std::string kSentence = "The court is now in session. Please be seated, the hearing begins.";

// A spoken sentence as 16-bit mono PCM at the rate (espeak-ng speaks at 22050 Hz).
template<typename Dir> inline bool MakeSpeech(const Dir& dir, int rate, int channels, std::string& path)
{
    const std::string raw = dir.File("speech_raw.wav");
    path = dir.File("speech_" + std::to_string(rate) + "_" + std::to_string(channels) + ".wav");
    return (Run("test -f '" + raw + "'") || Run("espeak-ng -w '" + raw + "' '" + kSentence + "'"))
        && Run("ffmpeg -v error -y -i '" + raw + "' -ar " + std::to_string(rate) + " -ac " + std::to_string(channels)
            + " -c:a pcm_s16le '" + path + "'");
}

// The same sentence made once per test run for every test that only reads it.
inline bool SharedSpeech(int rate, int channels, std::string& path)
{
    static std::map<std::string, std::unique_ptr<SharedFixtureDir>> made;
    const std::string key = "speech|" + kSentence + "|" + std::to_string(rate) + "|" + std::to_string(channels);
    std::unique_ptr<SharedFixtureDir>& dir = made[key];
    if (!dir)
        dir = std::make_unique<SharedFixtureDir>(key, [&](const SharedFixtureDir& d) {
            std::string unused;
            return MakeSpeech(d, rate, channels, unused);
        });
    path = dir->File("speech_" + std::to_string(rate) + "_" + std::to_string(channels) + ".wav");
    return dir->Made();
}

// Encodes the speech with an ffmpeg encoder into WAV (raw MP3 frames for libmp3lame).
template<typename Dir>
inline bool Encode(
    const Dir& dir, const std::string& speech, const std::string& encoder, const std::string& extra, std::string& path)
{
    const bool mp3 = encoder == "libmp3lame";
    path = dir.File("enc_" + encoder + (mp3 ? ".mp3" : ".wav"));
    const std::string fmt = mp3 ? " -write_xing 0 -id3v2_version 0 -f mp3" : " -f wav";
    return Run("ffmpeg -v error -y -i '" + speech + "' -c:a " + encoder + " " + extra + fmt + " '" + path + "'");
}

// The packets of the first logical stream of an Ogg file, in order.
inline std::vector<std::vector<uint8_t>> ReadOggPackets(const std::string& path)
{
    const auto b = ReadAll(path);
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint8_t> current;
    size_t at = 0;
    while (at + 27 <= b.size() && std::string(b.begin() + long(at), b.begin() + long(at) + 4) == "OggS") {
        const size_t segments = b[at + 26];
        size_t body = at + 27 + segments;
        if (body > b.size())
            break;
        for (size_t i = 0; i < segments; ++i) {
            const size_t len = b[at + 27 + i];
            if (body + len > b.size())
                return packets;
            current.insert(current.end(), b.begin() + long(body), b.begin() + long(body + len));
            body += len;
            if (len < 255) {
                packets.push_back(std::move(current));
                current.clear();
            }
        }
        at = body;
    }
    return packets;
}

inline bool HaveEncoder(const std::string& name)
{
    return Run("ffmpeg -hide_banner -encoders | grep -qw " + name);
}

} // namespace codecfx
