// The file output: what the device clock plays is appended to a PCM WAV file of the play
// format. The header is brought up to date at every close, so the file is a valid WAV after
// each one; a reopen with the same format appends to it, another
// format starts the file afresh.
#include "WaveClockSink.h"
#include "Win32Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hvk::platform {

namespace {

constexpr uint32_t kHeaderLen = 44;

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

uint32_t Get16(const uint8_t* p)
{
    return p[0] | static_cast<uint32_t>(p[1]) << 8;
}

uint32_t Get32(const uint8_t* p)
{
    return Get16(p) | Get16(p + 2) << 16;
}

void MakeHeader(uint8_t* h, const WaveOutFormat& f, uint32_t dataBytes)
{
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, f.channels);
    Put32(h + 24, f.rate);
    Put32(h + 28, f.rate * f.FrameBytes());
    Put16(h + 32, f.FrameBytes());
    Put16(h + 34, f.bits);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

class CWavConsumer : public CWaveClockSink::IConsumer {
public:
    explicit CWavConsumer(std::string path) : m_path(std::move(path)) { }
    ~CWavConsumer() override { Finish(); }

    bool Start(const WaveOutFormat& fmt, WaveOutError& err) override
    {
        m_fmt = fmt;
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0)
            return Fail(err, "cannot open");
        m_data = ExistingData();
        if (m_data == UINT32_MAX) {
            m_data = 0;
            if (::ftruncate(m_fd, 0) != 0)
                return Fail(err, "cannot empty");
        }
        if (!WriteHeader())
            return Fail(err, "cannot write");
        return true;
    }

    void Played(const uint8_t* data, size_t bytes) override
    {
        if (m_fd < 0 || m_failed)
            return;
        if (bytes > UINT32_MAX - kHeaderLen - m_data) {
            m_failed = true; // a WAV file ends at 4 GiB
            return;
        }
        if (::pwrite(m_fd, data, bytes, kHeaderLen + static_cast<off_t>(m_data)) != static_cast<ssize_t>(bytes)) {
            m_failed = true; // a full disk ends the capture; what was written stays valid
            return;
        }
        m_data += static_cast<uint32_t>(bytes);
    }

    void Finish() override
    {
        if (m_fd < 0)
            return;
        WriteHeader();
        ::close(m_fd);
        m_fd = -1;
    }

private:
    bool Fail(WaveOutError& err, const char* what)
    {
        const int e = errno;
        err.Set(WaveOutErrKind::System, static_cast<int>(Win32FromErrno(e)),
            std::string(what) + " the wave file \"" + m_path + "\": " + std::strerror(e));
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    }

    // The data length of a file we can append to (our own header, same format), else UINT32_MAX.
    uint32_t ExistingData()
    {
        struct stat st { };
        uint8_t h[kHeaderLen];
        if (::fstat(m_fd, &st) != 0 || st.st_size < kHeaderLen || ::pread(m_fd, h, kHeaderLen, 0) != kHeaderLen)
            return UINT32_MAX;
        uint8_t want[kHeaderLen];
        MakeHeader(want, m_fmt, 0);
        if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, want + 8, 32) != 0)
            return UINT32_MAX;
        const uint64_t inFile = static_cast<uint64_t>(st.st_size) - kHeaderLen;
        const uint64_t stated = Get32(h + 40);
        const uint64_t len = std::min(inFile, stated) / m_fmt.FrameBytes() * m_fmt.FrameBytes();
        return len >= UINT32_MAX - kHeaderLen ? UINT32_MAX : static_cast<uint32_t>(len);
    }

    bool WriteHeader()
    {
        uint8_t h[kHeaderLen];
        MakeHeader(h, m_fmt, m_data);
        return ::pwrite(m_fd, h, kHeaderLen, 0) == kHeaderLen
            && ::ftruncate(m_fd, kHeaderLen + static_cast<off_t>(m_data)) == 0;
    }

    std::string m_path;
    WaveOutFormat m_fmt;
    int m_fd = -1;
    uint32_t m_data = 0;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<IWaveSink> MakeWaveSinkFile(const std::string& path, double pace)
{
    return std::make_unique<CWaveClockSink>(pace, std::make_unique<CWavConsumer>(path));
}

} // namespace hvk::platform
