// The media library's files: open flags, names, descriptors cleared on success, and reads and
// writes that complete through short counts and interruptions.
#include "FileMuPltf.h"
#include "Mp4Fixtures.h"
#include "MuError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using mp4fx::Bytes;

namespace {

// The flags and the file's prior existence are the input, the rest is the expected result. The
// code is compared only when opening fails, and keepsContent decides between a size of 3 and of 0.
struct OpenCase {
    const char* what;
    int32_t flags;
    bool exists;
    bool opens;
    uint32_t code; // when it does not open
    bool keepsContent;
};

// Whether the descriptor this process holds on path is closed when a program is started.
bool CloseOnExec(const std::string& path)
{
    // The file object is not asked for its descriptor, so the process's own descriptor links are
    // searched for the path. If none matches, the answer is false, and a test expecting true fails
    // instead of passing unnoticed.
    for (int fd = 0; fd < 1024; ++fd) {
        char link[4096];
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
        // readlink does not terminate the text, so the string is built from the returned length.
        if (n > 0 && std::string(link, size_t(n)) == path)
            return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
    }
    return false;
}

class OpenFlags : public ::testing::TestWithParam<OpenCase> { };

TEST_P(OpenFlags, OpenAsTheFlagsSay)
{
    const OpenCase& c = GetParam();
    TempDir dir;
    const std::string name = dir.Path("f.bin");
    // Three bytes of content let the size tell a kept file from a freshly made one.
    if (c.exists)
        mp4fx::WriteBytes(name, {1, 2, 3});
    CFileMuPltf f;
    ErPr_ERR_DESCR d;
    EXPECT_EQ(f.Open(name, c.flags, &d), c.opens) << c.what;
    if (!c.opens) {
        EXPECT_EQ(d.code, c.code) << c.what;
        EXPECT_STREQ(d.function, "CreateFile");
        EXPECT_EQ(std::string(d.argument), name);
        EXPECT_FALSE(f.IsOpen());
        return;
    }
    EXPECT_EQ(f.GetFileName(), name);
    // Bit 0 means read only. Of the flag values in the table (1, 2, 4 and 10) just 1 has it set.
    EXPECT_EQ(f.IsReadOnly(), (c.flags & 1) != 0);
    EXPECT_EQ(f.GetFileSize(&d), c.keepsContent ? 3 : 0) << c.what;
    EXPECT_TRUE(CloseOnExec(name)) << c.what;
}

// The value 10 is 2 with 8 added: 2 alone opens an existing file or creates a missing one, and the
// added 8 turns the existing file into a refusal.
INSTANTIATE_TEST_SUITE_P(Mp4, OpenFlags,
    ::testing::Values(OpenCase {"read only, existing", 1, true, true, 0, true},
        OpenCase {"read only, missing", 1, false, false, 2, false},
        OpenCase {"must exist, missing", 4, false, false, 2, false},
        OpenCase {"must exist, existing", 4, true, true, 0, true},
        OpenCase {"new, existing", 10, true, false, 80, false}, OpenCase {"new, missing", 10, false, true, 0, false},
        OpenCase {"opened or created, existing", 2, true, true, 0, true},
        OpenCase {"opened or created, missing", 2, false, true, 0, false}));

TEST(FileMuPltf, ClosedFileHasNoNameAndFailsWithItsOwnTexts)
{
    CFileMuPltf f;
    EXPECT_EQ(f.GetFileName(), "");
    EXPECT_FALSE(f.IsOpen());
    ErPr_ERR_DESCR d;
    char b[4];
    EXPECT_EQ(f.Read(b, 4, &d), 0u);
    EXPECT_STREQ(d.function, "ReadFile");
    // A count of 0 is also what the end of a file gives, so the caller needs the code to tell the
    // two apart.
    EXPECT_NE(d.code, 0u);
    // Without a description the failure is thrown by pointer.
    try {
        f.Write(b, 4, nullptr);
        ADD_FAILURE() << "no throw";
    } catch (ErPr_ERR_DESCR* e) {
        EXPECT_STREQ(e->function, "WriteFile");
        ErPr_FreeErrDescr(e);
    }
}

TEST(FileMuPltf, SuccessfulCallsClearAnEarlierError)
{
    TempDir dir;
    mp4fx::WriteBytes(dir.Path("f"), {1, 2, 3, 4, 5});
    CFileMuPltf f;
    ASSERT_TRUE(f.Open(dir.Path("f"), 2, nullptr));
    ErPr_ERR_DESCR d;
    // An old error is planted again before each of the calls below. A caller who looks only at the
    // description would otherwise take a success for a failure.
    ErPr_SetErrDescr(&d, 1, 5, "Earlier", "x");
    uint8_t b[8];
    // Eight bytes are asked for and five exist: reaching the end is a short count, not an error.
    EXPECT_EQ(f.Read(b, 8, &d), 5u);
    EXPECT_FALSE(MuHasError(&d));
    ErPr_SetErrDescr(&d, 1, 5, "Earlier", "x");
    EXPECT_EQ(f.GetFileSize(&d), 5);
    EXPECT_FALSE(MuHasError(&d));
    ErPr_SetErrDescr(&d, 1, 5, "Earlier", "x");
    EXPECT_EQ(f.GetPosition(&d), 5);
    EXPECT_FALSE(MuHasError(&d));
    EXPECT_TRUE(f.SetLength(2, &d));
    EXPECT_EQ(f.GetFileSize(&d), 2);
    // The position was 5 and would lie behind the new end; SetLength leaves it at 2.
    EXPECT_EQ(f.GetPosition(&d), 2);
}

// A pipe hands over what is there, so reads and writes through one come back short, and a
// signal without SA_RESTART interrupts them; both must still move every byte.
std::atomic<int> g_signals {0};
// A signal handler may do very little. A lock-free atomic increment is allowed, and relaxed order
// is enough because only the count matters.
void OnSignal(int)
{
    g_signals.fetch_add(1, std::memory_order_relaxed);
}

// Holds the SIGUSR1 handler for one test and then restores the previous one. It must exist before
// the helper thread sends its first signal, since the default action of SIGUSR1 ends the process.
class Interrupts {
public:
    Interrupts()
    {
        struct sigaction sa { };
        sa.sa_handler = OnSignal; // no SA_RESTART: blocked calls end with EINTR or a short count
        sigemptyset(&sa.sa_mask);
        sigaction(SIGUSR1, &sa, &m_old);
    }
    ~Interrupts() { sigaction(SIGUSR1, &m_old, nullptr); }

private:
    struct sigaction m_old { };
};

// The i / 251 term breaks the period of 256 that i * 7 has in a byte. Without it a lost piece of
// 4096 bytes would go unseen, as 4096 * 7 is a multiple of 256.
Bytes Pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + i / 251);
    return b;
}

TEST(FileMuPltf, ReadsCompleteThroughShortCountsAndInterruptions)
{
    TempDir dir;
    const std::string fifo = dir.Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Interrupts guard;
    g_signals = 0;
    const Bytes data = Pattern(300000);
    const pthread_t reader = pthread_self();
    // Opening a pipe for writing waits until a reader opens it, so this has to run beside the Open
    // below; done in one thread, the two would wait for each other.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        // Each piece of 1000 bytes is followed by a signal aimed at the reading thread itself.
        // Signals that are still pending merge, which is why the test asks only for more than zero
        // of them.
        for (size_t at = 0; fd >= 0 && at < data.size(); at += 1000) {
            (void)!::write(fd, data.data() + at, std::min<size_t>(1000, data.size() - at));
            pthread_kill(reader, SIGUSR1);
        }
        ::close(fd);
    });
    CFileMuPltf f;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(f.Open(fifo, CFileMuPltf::kReadOnly, &d)) << d.sysText;
    // Ten bytes more than will ever come, so the read cannot finish by filling the buffer. It has
    // to go on until the writer closes its end.
    Bytes got(data.size() + 10);
    const uint32_t n = f.Read(got.data(), int32_t(got.size()), &d);
    // After the join no signal can arrive any more, so the old handler can be put back when guard
    // goes.
    writer.join();
    EXPECT_FALSE(MuHasError(&d)) << d.function;
    ASSERT_EQ(n, data.size());
    got.resize(n);
    EXPECT_EQ(got, data);
    EXPECT_GT(g_signals.load(), 0);
}

TEST(FileMuPltf, WritesCompleteThroughShortCountsAndInterruptions)
{
    TempDir dir;
    const std::string fifo = dir.Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Interrupts guard;
    g_signals = 0;
    // One MiB is far more than a pipe holds by default, so the write has to block and resume many
    // times.
    const Bytes data = Pattern(1 << 20);
    CFileMuPltf f;
    ErPr_ERR_DESCR d;
    // Read and write on a pipe does not wait for the other end.
    ASSERT_TRUE(f.Open(fifo, CFileMuPltf::kMustExist, &d)) << d.sysText;
    const pthread_t writerThread = pthread_self();
    Bytes got;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        uint8_t buf[4096];
        // The reader counts bytes instead of waiting for the end of the file: f keeps a writing
        // end open, so that end would not come.
        while (fd >= 0 && got.size() < data.size()) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
            else if (n == 0 || errno != EINTR)
                break;
            pthread_kill(writerThread, SIGUSR1);
        }
        ::close(fd);
    });
    const uint32_t n = f.Write(data.data(), int32_t(data.size()), &d);
    reader.join();
    EXPECT_FALSE(MuHasError(&d)) << d.function;
    EXPECT_EQ(n, data.size());
    EXPECT_EQ(got, data);
    EXPECT_GT(g_signals.load(), 0);
}

} // namespace
