#include "IFile.h"

#include "NetTestUtil.h"
#include "RangeServer.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

std::string ServedBytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 131 + i / 509) & 0xFF);
    return s;
}

struct TempDir {
    TempDir()
    {
        std::string t = (std::filesystem::temp_directory_path() / "hvkifc-XXXXXX").string();
        path = ::mkdtemp(t.data()) ? t : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    size_t Count() const
    {
        std::error_code ec;
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(path, ec); it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    }
    std::string path;
};

struct IFileFixture : ::testing::Test {
    IFileFixture() : srv(ServedBytes(1 << 20))
    {
        CIFileHttp::Defaults d;
        d.log = &log;
        CIFileHttp::SetDefaults(d);
    }
    ~IFileFixture() override { CIFileHttp::SetDefaults({}); }

    std::unique_ptr<CIFile> Open(const std::string& tag = {}, uint32_t timeout = 5000)
    {
        auto f = std::make_unique<CIFile>(tag);
        EXPECT_TRUE(f->InitReader(true, timeout));
        EXPECT_TRUE(f->ParseUrl(srv.Url()));
        EXPECT_EQ(f->ConnectUrl(), 1);
        return f;
    }
    // Cache with read-ahead idle (online); the data is the whole file.
    void StartCache(CIFile& f, uint32_t rate, uint32_t cacheSec, uint32_t playSec)
    {
        f.SetByteRate(rate);
        ASSERT_TRUE(f.OpenCache(0, cacheSec, playSec, dir.path));
        f.SetAreas(nullptr, 0, int64_t(srv.Content().size()), 0);
    }
    // Reads until the read is served (33 means not yet).
    bool ReadWhenCached(CIFile& f, int64_t pos, std::string& out, size_t n)
    {
        return WaitFor([&] {
            out.assign(n, '\0');
            f.Seek(pos, IMPfFile::begin);
            return ThrownCode([&] { out.resize(f.Read(out.data(), uint32_t(n))); }) == 0 && out.size() == n;
        });
    }

    CCaptureLog log;
    CRangeServer srv;
    TempDir dir;
};

TEST_F(IFileFixture, ReadsBeforeTheCacheGoStraightToTheServer)
{
    auto f = Open();
    EXPECT_EQ(f->GetLength(), 1u << 20);
    std::string buf(100, '\0');
    f->Seek(5000, IMPfFile::begin);
    ASSERT_EQ(f->Read(buf.data(), 100), 100u);
    EXPECT_EQ(buf, srv.Content().substr(5000, 100));
    // The logical position, also when the reader's response has gone further.
    EXPECT_EQ(f->GetPosition(), 5100u);
    f->Seek(-10, IMPfFile::end);
    EXPECT_EQ(f->Read(buf.data(), 100), 10u);
    EXPECT_EQ(f->Read(buf.data(), 100), 0u);
}

TEST_F(IFileFixture, ShortExactReadSaysWhatCame)
{
    srv.SetContent("12345678");
    auto f = Open();
    char buf[16];
    std::string ext;
    EXPECT_EQ(ThrownCode([&] { f->ReadExact(buf, 16); }, nullptr, &ext), uint32_t(CIFile::kErrShortRead));
    EXPECT_NE(ext.find("read=16/8"), std::string::npos) << ext;
}

TEST_F(IFileFixture, CachedBytesAreReadWithoutARequest)
{
    auto f = Open();
    StartCache(*f, 100000, 1, 0);
    f->SetOnline(false);
    std::string got;
    ASSERT_TRUE(ReadWhenCached(*f, 0, got, 50000));
    EXPECT_EQ(got, srv.Content().substr(0, 50000));
    const size_t requests = srv.Server().RequestCount();
    // Read-ahead has filled its window: nothing more is asked for these bytes.
    ASSERT_TRUE(WaitFor([&] { return f->CachedBlockCount() == 1; }));
    f->Seek(10000, IMPfFile::begin);
    std::string again(30000, '\0');
    ASSERT_EQ(f->Read(again.data(), 30000), 30000u);
    EXPECT_EQ(again, srv.Content().substr(10000, 30000));
    EXPECT_EQ(f->GetPosition(), 40000u);
    EXPECT_EQ(srv.Server().RequestCount(), requests);
}

TEST_F(IFileFixture, AfterARepositionReadsWaitUntilEnoughIsCached)
{
    auto f = Open();
    StartCache(*f, 10000, 15, 5);
    srv.holdGets = true;
    f->Seek(500000, IMPfFile::begin);
    f->SetOnline(false);
    char buf[100];
    std::string ext;
    EXPECT_EQ(ThrownCode([&] { f->Read(buf, 100); }), uint32_t(CIFile::kErrNotCached));
    srv.holdGets = false;
    srv.Server().ReleaseHeld();
    std::string got;
    ASSERT_TRUE(ReadWhenCached(*f, 500000, got, 100));
    EXPECT_EQ(got, srv.Content().substr(500000, 100));
}

TEST_F(IFileFixture, ResumeCheckPassesWhenTheCachedRunReachesABoundary)
{
    auto f = Open();
    StartCache(*f, 10000, 15, 5);
    f->SetKnownEnd(600100);
    // Online: the read fetches for itself, up to the boundary.
    std::string buf(100, '\0');
    f->Seek(600000, IMPfFile::begin);
    ASSERT_EQ(f->Read(buf.data(), 100), 100u);
    srv.holdGets = true;
    f->SetOnline(false);
    f->Seek(600000, IMPfFile::begin);
    ASSERT_EQ(f->Read(buf.data(), 50), 50u);
    EXPECT_EQ(buf.substr(0, 50), srv.Content().substr(600000, 50));
    srv.holdGets = false;
    srv.Server().ReleaseHeld();
}

TEST_F(IFileFixture, MissingDataWhileReadAheadRunsIsNotYetOrNothing)
{
    struct Case {
        const char* tag;
        bool throws;
    };
    for (const Case c : {Case {"", true}, Case {"vqs-7", false}}) {
        SCOPED_TRACE(c.tag);
        CRangeServer own(ServedBytes(300000));
        own.holdGets = true;
        auto f = std::make_unique<CIFile>(c.tag);
        ASSERT_TRUE(f->InitReader(true, 5000));
        ASSERT_TRUE(f->ParseUrl(own.Url()));
        ASSERT_EQ(f->ConnectUrl(), 1);
        f->SetByteRate(10000);
        ASSERT_TRUE(f->OpenCache(0, 15, 0, dir.path));
        f->SetOnline(false);
        char buf[100];
        uint32_t got = 99;
        EXPECT_EQ(ThrownCode([&] { got = f->Read(buf, 100); }), c.throws ? uint32_t(CIFile::kErrNotCached) : 0u);
        if (!c.throws) {
            EXPECT_EQ(got, 0u);
        }
        f.reset();
        own.Server().ReleaseHeld();
    }
}

TEST_F(IFileFixture, SmallOnlineReadIsWidenedAndDeliversExactlyItsBytes)
{
    auto f = Open();
    StartCache(*f, 10000, 15, 0);
    // A fetch of a whole unit is not widened.
    std::string big(65536, '\0');
    f->Seek(100000, IMPfFile::begin);
    ASSERT_EQ(f->Read(big.data(), 65536), 65536u);
    EXPECT_EQ(srv.LastRange(), "bytes=100000-165535");
    // 100 bytes 10 KiB after the end of that block: from the block's end to 64 KiB past them.
    const int64_t p = 165536 + 10240;
    std::string buf(100, '\0');
    f->Seek(p, IMPfFile::begin);
    ASSERT_EQ(f->Read(buf.data(), 100), 100u);
    EXPECT_EQ(buf, srv.Content().substr(size_t(p), 100));
    EXPECT_EQ(srv.LastRange(), "bytes=165536-" + std::to_string(p + 100 + 65536 - 1));
    EXPECT_EQ(f->GetPosition(), uint64_t(p + 100));
    EXPECT_EQ(f->CachedBlockCount(), 1u); // the fetch continued the block
    // What was widened is cached: reading it needs nothing more.
    const int gets = srv.Gets();
    f->Seek(p - 5000, IMPfFile::begin);
    ASSERT_EQ(f->Read(buf.data(), 100), 100u);
    EXPECT_EQ(buf, srv.Content().substr(size_t(p - 5000), 100));
    EXPECT_EQ(srv.Gets(), gets);
}

TEST_F(IFileFixture, RangeAnsweredWholeIsRefusedAndNothingIsCached)
{
    auto f = Open();
    StartCache(*f, 10000, 15, 0);
    srv.ignoreRange = true;
    std::string buf(100, '\0');
    f->Seek(300000, IMPfFile::begin);
    EXPECT_EQ(ThrownCode([&] { f->Read(buf.data(), 100); }), uint32_t(CIFileHttp::kErrNoRanges));
    EXPECT_EQ(f->CachedBlockCount(), 0u);
}

TEST_F(IFileFixture, RepeatedFetchFailureIsPublishedOnTheThird)
{
    auto f = Open();
    StartCache(*f, 10000, 15, 0);
    srv.getStatus = 500;
    f->SetOnline(false);
    char buf[10];
    ASSERT_TRUE(WaitFor([&] { return ThrownCode([&] { f->Read(buf, 10); }) == 500; }));
    // Published on the third failure with the same number; the loop then waits.
    EXPECT_EQ(srv.Gets(), 3);
    // The thread ends on Close at once, though it waits for a minute.
    const auto t0 = std::chrono::steady_clock::now();
    f->Close();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST_F(IFileFixture, CloseEndsAFetchTheServerHolds)
{
    auto f = Open({}, 60000);
    StartCache(*f, 10000, 15, 0);
    srv.holdGets = true;
    f->SetOnline(false);
    ASSERT_TRUE(WaitFor([&] { return srv.Server().HeldCount() == 1; }));
    const auto t0 = std::chrono::steady_clock::now();
    f->Close();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    srv.Server().ReleaseHeld();
}

TEST_F(IFileFixture, CacheFileIsPrivateAndGoesWithTheFile)
{
    auto f = Open();
    StartCache(*f, 10000, 15, 0);
    const std::string path = f->CachePath();
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A running program's cache survives the clean-up of another start; a left one does not.
    const std::string left = dir.path + "/hvk-ifc-left01";
    ::close(::open(left.c_str(), O_CREAT | O_WRONLY, 0600));
    CIFileCache::RemoveStale(dir.path, "hvk");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(left));
    f->Close();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(dir.Count(), 0u);
}

TEST(IFileUrl, AddressesTheFileRefuses)
{
    const char* const bad[] = {"ftp://host/x.hvk", "http://", "http://host/a%00b.hvk", "not a url",
        "file:///etc/passwd", "https://drive.google.com/file/d/A%26export%3Dview/view?usp=sharing"};
    for (const char* url : bad) {
        SCOPED_TRACE(url);
        CIFile f;
        EXPECT_FALSE(f.ParseUrl(url));
        EXPECT_EQ(f.GetError().GetCode(), 12005u);
    }
    CIFile f;
    ASSERT_TRUE(f.ParseUrl("https://clerk:p%40ss@court.example:8443/rec/a%2Fb.hvk?x=1"));
    EXPECT_EQ(f.GetHost(), "court.example");
    EXPECT_EQ(f.GetUser(), "clerk");
    EXPECT_EQ(f.GetPassword(), "p@ss");
    EXPECT_TRUE(f.IsSecure());
}

// "Interrupt" comes from the UI thread while the open thread sets up its reader.
TEST(IFileAbort, AnAbortWhileTheReaderIsReplacedReachesALiveReader)
{
    CIFile f;
    std::atomic<bool> done {false};
    std::thread opener([&] {
        for (int i = 0; i < 200; ++i)
            f.InitReader(false, 1000);
        done = true;
    });
    while (!done) {
        f.Abort();
        std::this_thread::yield();
    }
    opener.join();
}

TEST(IFileShareLink, LinksBecomeDownloadAddresses)
{
    const ShareHosts hosts;
    struct Case {
        const char* url;
        const char* host;
        const char* path;
        int result;
        const char* newHost;
        const char* newPath; // null: see the token check
    };
    const Case cases[] = {
        {"https://drive.google.com/file/d/ABC123/view?usp=sharing", "drive.google.com",
            "/file/d/ABC123/view?usp=sharing", kShareConverted, "drive.google.com", "/uc?export=download&id=ABC123"},
        {"https://drive.google.com/file/d/a-B_9z/view?usp=sharing", "drive.google.com",
            "/file/d/a-B_9z/view?usp=sharing", kShareConverted, "drive.google.com", "/uc?export=download&id=a-B_9z"},
        {"https://drive.google.com/file/d/ABC123", "drive.google.com", "/file/d/ABC123", kShareConverted,
            "drive.google.com", "/uc?export=download&id="},
        // An identifier with characters no identifier has would change the download address.
        {"https://drive.google.com/file/d/A%26x%3D1/view?usp=sharing", "drive.google.com",
            "/file/d/A%26x%3D1/view?usp=sharing", kShareRefused, "drive.google.com",
            "/file/d/A%26x%3D1/view?usp=sharing"},
        {"https://drive.google.com/file/d/A/../x/view?usp=sharing", "drive.google.com",
            "/file/d/A/../x/view?usp=sharing", kShareRefused, "drive.google.com", "/file/d/A/../x/view?usp=sharing"},
        {"https://drive.google.com/file/d/A&id=B/view?usp=sharing", "drive.google.com",
            "/file/d/A&id=B/view?usp=sharing", kShareRefused, "drive.google.com", "/file/d/A&id=B/view?usp=sharing"},
        {"https://drive.google.com/file/d/A#B/view?usp=sharing", "drive.google.com", "/file/d/A#B/view?usp=sharing",
            kShareRefused, "drive.google.com", "/file/d/A#B/view?usp=sharing"},
        {"https://drive.google.com/file/d/\xC3\xA9t\xC3\xA9/view?usp=sharing", "drive.google.com",
            "/file/d/\xC3\xA9t\xC3\xA9/view?usp=sharing", kShareRefused, "drive.google.com",
            "/file/d/\xC3\xA9t\xC3\xA9/view?usp=sharing"},
        {"https://drive.google.com/open?id=ABC", "drive.google.com", "/open?id=ABC", kShareNone, "drive.google.com",
            "/open?id=ABC"},
        {"https://www.dropbox.com/s/k/rec.hvk", "WWW.Dropbox.com", "/s/k/rec.hvk", kShareConverted,
            "dl.dropboxusercontent.com", "/s/k/rec.hvk"},
        {"https://u:pw@1drv.ms/u/s!Ab-c?e=x", "1drv.ms", "/u/s!Ab-c?e=x", kShareConverted, "api.onedrive.com", nullptr},
        {"https://court.example/x.hvk", "court.example", "/x.hvk", kShareNone, "court.example", "/x.hvk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host = c.host, path = c.path;
        ASSERT_EQ(ConvertShareLink(hosts, c.url, &host, &path), c.result);
        EXPECT_EQ(host, c.newHost);
        if (c.newPath) {
            EXPECT_EQ(path, c.newPath);
            continue;
        }
        const std::string token = ShareTokenOf(c.url);
        EXPECT_EQ(path, "/v1.0/shares/" + token + "/root/content");
        EXPECT_EQ(token.rfind("u!", 0), 0u);
        EXPECT_EQ(token.find_first_of("=/+"), std::string::npos);
        // The token never carries the user part.
        EXPECT_EQ(token, ShareTokenOf("https://1drv.ms/u/s!Ab-c?e=x"));
    }
}

} // namespace
