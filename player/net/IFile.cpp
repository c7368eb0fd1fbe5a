/*
 * Presents a recording on an HTTP server as a file with a logical position, read through a local
 * cache. ParseUrl, InitReader and ConnectUrl set up the connection in that order, and OpenCache
 * starts a thread that fetches ahead of the position into m_cache. While the thread runs, Read
 * takes cached bytes first and turns to the server itself only when the file is online or plays
 * backwards. Both use the one m_reader, so m_online, m_idle and Abort decide whose turn it is.
 * Failures are thrown as pointers to COneErrInfo; those of the thread are kept in m_threadErr and
 * thrown by a later read.
 */
#include "IFile.h"

#include "ErrTexts.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "SysInfo.h"
#include "WorkBook.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

std::mutex g_configMx;
CIFile::Config g_config; // under g_configMx

constexpr int64_t kNone = CIFileCache::kNone;
constexpr int kFailWaitMs = 60000;

// Set on the read-ahead thread of every file.
thread_local bool t_readAhead = false;

std::string HexOf(int64_t v)
{
    return BinToHexText(&v, sizeof v);
}

std::string CurlPart(CURLU* u, CURLUPart part, unsigned flags = 0)
{
    // A missing part gives an empty string. The library allocates the text, so it is copied and
    // then released with curl_free, which accepts null.
    char* p = nullptr;
    std::string s;
    if (curl_url_get(u, part, &p, flags) == CURLUE_OK && p)
        s = p;
    curl_free(p);
    return s;
}

} // namespace

std::string UrlFileName(const std::string& url)
{
    const size_t scheme = url.find("://");
    // The query is cut off first, so a slash in it does not count: a path /a/b.mp4?x=/1 gives
    // b.mp4. When the last slash belongs to the :// of the scheme there is no path, and the name
    // is empty.
    const size_t q = url.find_first_of("?#", scheme == std::string::npos ? 0 : scheme + 3);
    const std::string path = url.substr(0, q);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || (scheme != std::string::npos && slash < scheme + 3) ? std::string()
                                                                                             : path.substr(slash + 1);
}

void CIFile::SetConfig(const Config& c)
{
    std::lock_guard lock(g_configMx);
    g_config = c;
}

CIFile::Config CIFile::GetConfig()
{
    std::lock_guard lock(g_configMx);
    return g_config;
}

std::unique_ptr<IWorkNetFile> CIFile::MakeNetFile(const std::string&)
{
    return std::make_unique<CIFile>();
}

std::unique_ptr<IWorkFooterConn> CIFile::MakeFooterConn()
{
    return std::make_unique<CIFileHttp>();
}

// The configuration is copied, so a later SetConfig reaches only files made afterwards. A server
// tag makes the reader check for modification, lets a changed recording be reported at the first
// failure, and makes an offline Read of missing bytes return 0 where it would otherwise throw.
CIFile::CIFile(std::string serverTag) : m_serverTag(std::move(serverTag)), m_config(GetConfig())
{
    m_err.SetChannel(m_config.log);
}

CIFile::~CIFile()
{
    Close();
}

void CIFile::Prot(const std::string& text) const
{
    if (m_config.log)
        m_config.log->Print(0, "IFile: %s", text.c_str());
}

std::unique_ptr<CIFileHttp> CIFile::NewReader(bool checkModified) const
{
    auto r = std::make_unique<CIFileHttp>();
    if (!r->InitSession(m_useProxy, m_timeout, checkModified))
        return r;
    return r;
}

bool CIFile::InitReader(bool useProxy, uint32_t timeoutMs)
{
    m_useProxy = useProxy;
    m_timeout = timeoutMs;
    auto reader = std::make_unique<CIFileHttp>();
    reader->ReportSlowTo(&m_slow);
    const bool ok = reader->InitSession(useProxy, timeoutMs, !m_serverTag.empty());
    // Copied before the swap, because afterwards the local pointer holds the previous reader. That
    // one is freed when the function returns, outside the lock.
    if (!ok)
        m_err.CopyFrom(reader->GetError());
    {
        // An abort from another thread reaches the one reader or the other, never a freed one.
        std::lock_guard<std::mutex> g(m_readerMx);
        m_reader.swap(reader);
    }
    if (!ok)
        m_err.AddPoint("IFILEINITREAD01");
    return ok;
}

bool CIFile::ParseUrl(const std::string& url)
{
    m_url = url;
    CURLU* u = curl_url();
    // The address keeps its escapes: a decoded "%2F" or "%3F" would change what it names.
    const bool parsed = u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    const std::string scheme = parsed ? CurlPart(u, CURLUPART_SCHEME) : std::string();
    bool ok = parsed && (scheme == "http" || scheme == "https");
    if (ok) {
        m_host = CurlPart(u, CURLUPART_HOST);
        const std::string port = CurlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        m_port = uint16_t(std::strtoul(port.c_str(), nullptr, 10));
        m_user = CurlPart(u, CURLUPART_USER, CURLU_URLDECODE);
        m_password = CurlPart(u, CURLUPART_PASSWORD, CURLU_URLDECODE);
        const std::string query = CurlPart(u, CURLUPART_QUERY);
        m_objectPath = CurlPart(u, CURLUPART_PATH) + (query.empty() ? std::string() : "?" + query);
        m_scheme = scheme == "https" ? CIFileHttp::kSchemeHttps : CIFileHttp::kSchemeHttp;
        // A decoded zero byte would cut the text short wherever it is used as a C string, so %00
        // is refused anywhere in the address.
        ok = !m_host.empty() && m_user.find('\0') == std::string::npos && m_password.find('\0') == std::string::npos
            && strcasestr(url.c_str(), "%00") == nullptr;
        // A share link is taken only when its download address can be built from it.
        std::string host = m_host, path = m_objectPath;
        ok = ok && ConvertShareLink(m_config.share, url, &host, &path) != kShareRefused;
    }
    curl_url_cleanup(u);
    if (!ok) {
        m_err.SetError("IFILEPARSEURL01", 12005, "The URL is invalid.", LoggedUrl(url).c_str());
        return false;
    }
    return true;
}

// ParseUrl overwrites both values, with empty ones if the address has none, so this has to come
// after it and before ConnectUrl.
void CIFile::SetCredentials(const std::string& user, const std::string& password)
{
    m_user = user;
    m_password = password;
}

int CIFile::ConnectUrl()
{
    if (!m_reader) {
        m_err.SetError("IFILECONNECT001", 6, "", "");
        return -1;
    }
    std::string host = m_host, path = m_objectPath;
    if (ConvertShareLink(m_config.share, m_url, &host, &path) == kShareConverted) {
        // The token stands for the address: it is never logged.
        const std::string shown = path.find("/shares/") == std::string::npos ? LoggedUrl("x:" + path).substr(2)
                                                                             : "/v1.0/shares/***/root/content";
        Prot(FormatStr("Conv addr (%s %s)->(%s %s)\r\n", m_host.c_str(),
            LoggedUrl("x:" + m_objectPath).substr(2).c_str(), host.c_str(), shown.c_str()));
    }
    const int r = m_reader->Connect(host, m_port, m_user, m_password, path, m_url, m_scheme, true);
    if (r < 0) {
        m_err.CopyFrom(m_reader->GetError());
        m_err.AddPoint("IFILECONNECT002");
    }
    return r;
}

bool CIFile::QueryRemoteInfo(bool refresh, int64_t* length, int64_t* lastModified)
{
    if (!m_reader)
        return false;
    if (!refresh) {
        m_reader->GetRemoteInfo(length, lastModified);
        return true;
    }
    // A refresh asks over a connection of its own, so a transfer of m_reader is not disturbed.
    CIFileHttp probe;
    if (!probe.InitSession(m_useProxy, m_timeout, false)) {
        m_err.CopyFrom(probe.GetError());
        m_err.AddPoint("IFILEQUERYINF01");
        return false;
    }
    std::string host = m_host, path = m_objectPath;
    ConvertShareLink(m_config.share, m_url, &host, &path);
    if (probe.Connect(host, m_port, m_user, m_password, path, m_url, m_scheme, true) != 1) {
        m_err.CopyFrom(probe.GetError());
        m_err.AddPoint("IFILEQUERYINF02");
        return false;
    }
    probe.GetRemoteInfo(length, lastModified);
    return true;
}

// ---- boundaries, rate, flags ----------------------------------------------------------------

void CIFile::SetAreas(const CWorkBook* book, int64_t dataStart, int64_t dataLength, int64_t margin)
{
    std::vector<int64_t> bounds;
    if (auto* b = const_cast<CWorkBook*>(book)) {
        // An area longer than the margin adds one boundary, margin bytes behind its start. With
        // dataStart 1000, margin 200 and an area from 5000 to 9000 that is 6200.
        for (const BookArea& a : b->GetSealMapCopy())
            if (int64_t(a.EndDataPos - a.BeginDataPos) > margin)
                bounds.push_back(dataStart + margin + int64_t(a.BeginDataPos));
        for (const CBookItem& it : b->GetItemsCopy())
            if (it.Kind() == 10)
                bounds.push_back(dataStart + margin + it.DataPos + it.AttachSize);
    }
    // Sorted before the data end is appended: the end has to stay the last entry, even if a
    // boundary lies beyond it, because SetKnownEnd overwrites the last one.
    std::sort(bounds.begin(), bounds.end());
    std::lock_guard lock(m_boundMx);
    m_dataStart = dataStart;
    m_bounds = std::move(bounds);
    // The data end last; SetKnownEnd moves it.
    m_bounds.push_back(m_knownEnd >= 0 ? m_knownEnd : dataStart + dataLength);
}

void CIFile::SetKnownEnd(int64_t end)
{
    std::lock_guard lock(m_boundMx);
    m_knownEnd = end;
    if (!m_bounds.empty())
        m_bounds.back() = end;
}

void CIFile::SetKnownLength(uint64_t length)
{
    // ClipFetch limits requests by the known end and by the reader's length. Both have to grow, or
    // the newly recorded bytes would not be asked for.
    SetKnownEnd(int64_t(length));
    // The reader's length grows with the recording, so the next range asks afresh.
    if (m_reader && m_reader->GetContentLengthValue() < int64_t(length))
        m_reader->SetContentLength(int64_t(length));
}

// A position on a boundary gives itself back, so a fetch clipped there gets nothing. With
// boundaries 6200 and 9000, both 6000 and 6200 give 6200, and 6201 gives 9000. Past the last one
// the result is kNone.
int64_t CIFile::NextBoundary(int64_t p) const
{
    std::lock_guard lock(m_boundMx);
    int64_t best = kNone;
    for (int64_t b : m_bounds)
        if (b >= p)
            best = std::min(best, b);
    if (m_knownEnd >= p)
        best = std::min(best, m_knownEnd);
    return best;
}

void CIFile::SetByteRate(uint32_t bytesPerSec)
{
    std::lock_guard lock(m_rateMx);
    m_byteRate = bytesPerSec;
}

uint32_t CIFile::GetReadBlock() const
{
    std::lock_guard lock(m_rateMx);
    return m_byteRate;
}

void CIFile::SetPlayRate(uint64_t bytesPerSec)
{
    // A rate of 0 is ignored, so the last known rate stays in force; larger ones are capped to 32
    // bits.
    if (bytesPerSec)
        SetByteRate(uint32_t(std::min<uint64_t>(bytesPerSec, UINT32_MAX)));
}

void CIFile::SetOnline(bool on)
{
    // Going from online to offline arms ResumeCheck, so the next Read first makes sure that enough
    // is cached to play on.
    if (m_online.load() && !on)
        m_resumeCheck = true;
    m_online = on;
    m_sleepCv.notify_all();
}

void CIFile::SetBackward(bool on)
{
    m_backward = on;
}

void CIFile::Abort()
{
    std::lock_guard<std::mutex> g(m_readerMx);
    if (m_reader)
        m_reader->Abort();
}

void CIFile::ResetReadEvent()
{
    if (m_reader)
        m_reader->ResetEvents();
}

int CIFile::GetReaderState() const
{
    std::lock_guard<std::mutex> g(m_readerMx);
    if (!m_reader)
        return 0;
    // 2 only while a read waits for a range's data itself: the view shows that as buffering.
    return m_reader->GetState() == CIFileHttp::IStateRequestData && m_ownFetch && m_reader->IsWaiting() ? 2 : 1;
}

bool CIFile::IsServerSlow() const
{
    return m_slow.load();
}

void CIFile::QueueAreas(const CWorkBook* book, uint64_t dataStart, uint64_t dataEnd, uint32_t readBlock)
{
    SetAreas(book, int64_t(dataStart), int64_t(dataEnd), int64_t(readBlock));
}

// ---- IMPfFile ---------------------------------------------------------------------------------

bool CIFile::IsOpen() const
{
    return m_reader && m_reader->IsConnected();
}

std::string CIFile::GetFileName() const
{
    if (!IsOpen())
        return {};
    const std::string server = m_reader->GetServerFileName();
    return server.empty() ? UrlFileName(m_url) : server;
}

std::string CIFile::GetFilePath() const
{
    if (!IsOpen())
        return {};
    const std::string server = m_reader->GetServerFileName();
    if (!server.empty() && strcasecmp(server.c_str(), UrlFileName(m_url).c_str()) != 0)
        return m_url + "\\" + server;
    return m_url;
}

void CIFile::GetFileTimes(uint64_t* a, uint64_t* b, uint64_t* c)
{
    for (uint64_t* p : {a, b, c})
        if (p)
            *p = 0;
}

int64_t CIFile::Pos() const
{
    std::lock_guard lock(m_posMx);
    return m_pos;
}

void CIFile::Advance(int64_t n)
{
    std::lock_guard lock(m_posMx);
    m_pos += n;
}

int64_t CIFile::Length() const
{
    return m_reader ? m_reader->GetContentLengthValue() : 0;
}

uint64_t CIFile::Seek(int64_t offset, int origin)
{
    if (!IsOpen())
        return 0;
    // Pos locks m_posMx itself, so the base is worked out before the lock is taken here. A
    // negative target becomes 0; one past the end is kept, and Read finds nothing there once the
    // length is known.
    const int64_t base = origin == current ? Pos() : origin == end ? Length() : 0;
    std::lock_guard lock(m_posMx);
    m_pos = std::max<int64_t>(base + offset, 0);
    return uint64_t(m_pos);
}

uint64_t CIFile::GetPosition()
{
    // The logical position: reads from the cache move it as much as reads from the server.
    return IsOpen() ? uint64_t(Pos()) : 0;
}

uint64_t CIFile::GetLength()
{
    return IsOpen() ? uint64_t(Length()) : 0;
}

void CIFile::Close()
{
    // The thread uses the reader and the cache, so it has to be gone before either is closed.
    StopCacheThread();
    if (m_reader)
        m_reader->Disconnect();
    m_cache.Close();
    std::lock_guard lock(m_boundMx);
    m_bounds.clear();
}

void CIFile::StopCacheThread()
{
    // Set before the abort, so the loop does not begin another fetch once the current one has
    // ended.
    m_stop = true;
    m_sleepCv.notify_all();
    // A fetch in progress ends at once, so the join is short.
    if (m_thread.joinable()) {
        if (m_reader)
            m_reader->Abort();
        m_thread.join();
    }
    if (m_reader)
        m_reader->ResetEvents();
}

// ---- reading ----------------------------------------------------------------------------------

void CIFile::ThrowError(const char* site, int code, const std::string& ext)
{
    m_err.SetError(site, code, "", ext.c_str());
    // Thrown as a heap copy that whoever catches it has to delete; m_err keeps the same error.
    auto* copy = new COneErrInfo;
    copy->CopyFrom(m_err);
    throw copy;
}

bool CIFile::HasPublished() const
{
    std::lock_guard lock(m_threadErrMx);
    return m_threadErr.IsError();
}

// The published error stays in place, so reads that lack data go on throwing it until a successful
// fetch clears it.
void CIFile::ThrowPublished(const char* site)
{
    auto* copy = new COneErrInfo;
    {
        std::lock_guard lock(m_threadErrMx);
        copy->CopyFrom(m_threadErr);
    }
    copy->AddPoint(site);
    throw copy;
}

int64_t CIFile::Fetch(CIFileHttp& reader, int64_t p, int64_t n, void* buffer, bool bounded)
{
    // A reader's own fetch is what its caller waits for; read-ahead is not.
    const bool own = !t_readAhead;
    struct OwnFetch {
        std::atomic<bool>& flag;
        bool set;
        ~OwnFetch()
        {
            if (set)
                flag = false;
        }
    } mark {m_ownFetch, own};
    if (own)
        m_ownFetch = true;
    try {
        // Here -1 stands for a request without a given length. The length is named when the fetch
        // stands alone or the server has reported that it still records the file.
        reader.SeekFromBegin(p, m_busy || bounded ? n : -1);
    } catch (COneErrInfo* e) {
        // The server still records the file: from now on every request names its range.
        if (e->GetCode() == kBusyCode)
            m_busy = true;
        throw;
    }
    auto* out = static_cast<char*>(buffer);
    int64_t got = 0;
    // One call may bring fewer bytes than asked for, so it repeats until n are there or a 0 ends
    // it. A result below n is therefore a short answer that the caller has to handle.
    while (got < n) {
        const uint32_t k = reader.ReadContent(out + got, uint32_t(std::min<int64_t>(n - got, UINT32_MAX)));
        if (k == 0)
            break;
        got += k;
    }
    return got;
}

// Cuts n to what lies before the limit, the known end and the object's length. For p 900, n 4096,
// limit 1200 and known end 1100 it goes to 300 and then 200. A limit below p is ignored, a length
// of 0 counts as unknown, and a result of 0 or less means there is nothing to fetch.
int64_t CIFile::ClipFetch(int64_t p, int64_t limit, int64_t n) const
{
    if (limit >= p && limit - p < n)
        n = limit - p;
    int64_t knownEnd;
    {
        std::lock_guard lock(m_boundMx);
        knownEnd = m_knownEnd;
    }
    if (knownEnd >= 0)
        n = std::min(n, std::max<int64_t>(knownEnd - p, 0));
    // Past the object's end there is nothing to ask for.
    if (const int64_t len = Length(); len > 0)
        n = std::min(n, std::max<int64_t>(len - p, 0));
    return n;
}

uint32_t CIFile::ReadDirect(void* buffer, uint32_t size)
{
    const int64_t p = Pos();
    const int64_t n = ClipFetch(p, kNone, size);
    if (n <= 0)
        return 0;
    const int64_t got = Fetch(*m_reader, p, n, buffer);
    Advance(got);
    return uint32_t(got);
}

void CIFile::ResumeCheck()
{
    if (!m_resumeCheck || m_backward)
        return;
    int64_t need;
    {
        std::lock_guard lock(m_rateMx);
        // Playing goes on only with m_playSec seconds in the cache: at 1000 bytes a second and 5
        // seconds that is 5000 bytes.
        need = int64_t(m_byteRate) * m_playSec;
    }
    const int64_t p = Pos();
    const int64_t run = m_cache.GetCachedRun(p, need);
    if (run < need) {
        const int64_t g = p + run;
        const int64_t h = NextBoundary(g);
        // A gap that begins at a boundary or at the end of the data is accepted, since read-ahead
        // would not fill it either. Other gaps throw, and the flag stays set, so the next Read
        // checks again.
        if (g < h && ClipFetch(g, kNone, 1) > 0) {
            if (HasPublished())
                ThrowPublished("IFILERESUMECHK1");
            ThrowError("IFILERESUMECHK2", kErrNotCached, HexOf(g) + " " + HexOf(h));
        }
    }
    m_resumeCheck = false;
}

uint32_t CIFile::Read(void* buffer, uint32_t count)
{
    if (!IsOpen())
        return 0;
    if (!m_running)
        return ReadDirect(buffer, count);
    ResumeCheck();
    const int64_t p = Pos();
    const int64_t size = ClipFetch(p, kNone, count);
    if (size <= 0)
        return 0;
    std::vector<CIFileCache::Block> used;
    if (m_cache.GetCachedRun(p, size, &used) == size) {
        const int64_t got = m_cache.ReadFromCache(p, used, buffer, size);
        Advance(got);
        return uint32_t(got);
    }
    if (!m_online && !m_backward) {
        // Read-ahead brings these bytes; the caller asks again.
        if (HasPublished())
            ThrowPublished("IFILEREAD000001");
        if (m_serverTag.empty())
            ThrowError("IFILEREAD000002", kErrNotCached, HexOf(p));
        return 0;
    }
    // The loop and this read share m_reader. The running fetch is aborted, then the loop has to
    // report idle before the abort is reset; resetting sooner could let that fetch go on. Testing
    // m_running ends the wait when the thread is gone.
    if (!m_idle) {
        m_reader->Abort();
        while (!m_idle && m_running)
            Pause(10);
        m_reader->ResetEvents();
    }
    return ReadOnline(static_cast<char*>(buffer), uint32_t(size));
}

uint32_t CIFile::ReadOnline(char* out, uint32_t size)
{
    uint32_t delivered = 0;
    // Alternates between cached runs and gaps: with 40 bytes cached, 30 missing and 30 cached, a
    // read of 100 takes three turns, and only the middle one asks the server. A fetch that brings
    // less than asked ends the read short.
    while (delivered < size) {
        const int64_t p = Pos();
        std::vector<CIFileCache::Block> used;
        if (const int64_t run = m_cache.GetCachedRun(p, size - delivered, &used); run > 0) {
            const int64_t got = m_cache.ReadFromCache(p, used, out + delivered, run);
            Advance(got);
            delivered += uint32_t(got);
            continue;
        }
        const int64_t n = ClipFetch(p, m_cache.NextBlockStart(p), size - delivered);
        if (n <= 0)
            break;
        const int64_t got = FetchWidened(p, n, out + delivered);
        Advance(got);
        delivered += uint32_t(got);
        if (got < n)
            break;
    }
    return delivered;
}

// Fetches [p, p + n) of a gap, widened by up to a fetch unit on either side when the gap is
// small; everything that came is cached, the caller gets exactly its part.
int64_t CIFile::FetchWidened(int64_t p, int64_t n, char* out)
{
    int64_t fwd = 0, back = 0;
    if (n < int64_t(kFetchUnit)) {
        const int64_t next = m_cache.NextBlockStart(p);
        // Widening stops at the next cached block, at a boundary and at the end of the data; a gap
        // that already ends at a cached block is not widened forwards.
        if (p + n != next)
            fwd = ClipFetch(p + n, std::min(next, NextBoundary(p + n)), kFetchUnit);
        int64_t floor;
        {
            std::lock_guard lock(m_boundMx);
            floor = m_dataStart;
        }
        // Backwards the widening reaches to the end of the cached data before p, at most one fetch
        // unit, with m_dataStart as the floor.
        const int64_t cachedEnd = m_cache.CachedEndBefore(p, floor);
        if (cachedEnd < p)
            back = std::min<int64_t>(kFetchUnit, p - cachedEnd);
    }
    // A fetch of its own names its range: the answer ends with it and the connection stays for
    // the next one (backwards or after a jump it lies elsewhere).
    const bool bounded = true;
    if (fwd == 0 && back == 0) {
        const int64_t got = Fetch(*m_reader, p, n, out, bounded);
        m_cache.StoreBlock(p, out, got);
        return got;
    }
    std::vector<char> tmp(size_t(back + n + fwd));
    const int64_t got = Fetch(*m_reader, p - back, int64_t(tmp.size()), tmp.data(), bounded);
    m_cache.StoreBlock(p - back, tmp.data(), got);
    // The caller's bytes start behind the back part: with back 100, n 50 and 120 bytes received,
    // 20 are its own. A fetch that ended within the back part gives 0.
    const int64_t mine = std::clamp<int64_t>(got - back, 0, n);
    std::memcpy(out, tmp.data() + back, size_t(mine));
    return mine;
}

uint32_t CIFile::ReadExact(void* buffer, uint32_t count)
{
    const uint32_t got = Read(buffer, count);
    if (got != count)
        ThrowError("IFILEREADEXACT1", kErrShortRead, FormatStr("read=%d/%d", int(count), int(got)));
    return got;
}

uint32_t CIFile::ReadRange(uint64_t pos, void* buf, uint32_t count)
{
    if (!IsOpen())
        return 0;
    // The cache serves this only if the whole range is there; otherwise all of it is fetched, and
    // what is fetched here is not stored in the cache.
    std::vector<CIFileCache::Block> used;
    if (m_cache.IsOpen() && m_cache.GetCachedRun(int64_t(pos), count, &used) == int64_t(count)) {
        Seek(int64_t(pos), begin);
        const int64_t got = m_cache.ReadFromCache(int64_t(pos), used, buf, count);
        Advance(got);
        return uint32_t(got);
    }
    // A range of its own: served also while the server still records the file. With the
    // read-ahead running the request goes through a reader of its own.
    std::unique_ptr<CIFileHttp> own;
    CIFileHttp* reader = m_reader.get();
    if (m_running) {
        own = NewReader(false);
        std::string host = m_host, path = m_objectPath;
        ConvertShareLink(m_config.share, m_url, &host, &path);
        if (own->Connect(host, m_port, m_user, m_password, path, m_url, m_scheme, false) != 1) {
            auto* e = new COneErrInfo;
            e->CopyFrom(own->GetError());
            throw e;
        }
        reader = own.get();
    }
    reader->SeekFromBegin(int64_t(pos), count);
    auto* out = static_cast<char*>(buf);
    uint32_t got = 0;
    while (got < count) {
        const uint32_t k = reader->ReadContent(out + got, count - got);
        if (k == 0)
            break;
        got += k;
    }
    Seek(int64_t(pos + got), begin);
    return got;
}

// ---- the cache and its read-ahead thread ------------------------------------------------------

int CIFile::InitCache(uint64_t dataStart, uint64_t cacheSize, int cachePlay, const std::string& folder)
{
    // Both cacheSize and cachePlay are taken as seconds. A failure without an error code still
    // returns at least 1, since 0 means success.
    return OpenCache(int64_t(dataStart), uint32_t(cacheSize), uint32_t(std::max(cachePlay, 0)), folder)
        ? 0
        : int(std::max<uint32_t>(m_err.GetCode(), 1));
}

bool CIFile::OpenCache(int64_t dataStart, uint32_t cacheSec, uint32_t playSec, const std::string& folder)
{
    {
        std::lock_guard lock(m_boundMx);
        m_dataStart = dataStart;
    }
    {
        std::lock_guard lock(m_posMx);
        m_pos = 0;
    }
    {
        std::lock_guard lock(m_rateMx);
        m_cacheSec = cacheSec, m_playSec = playSec;
    }
    if (!m_reader || !m_cache.Open(folder, m_config.cachePrefix, &m_err))
        return false;
    if (m_thread.joinable())
        return true;
    m_stop = false;
    // Read-ahead stays idle until the work file first clears the online flag.
    m_online = true;
    m_idle = true;
    const int level = GetThreadPriorityLevel();
    // Set before the thread starts, since a Read right after the return relies on it to choose
    // between cache and direct reading.
    m_running = true;
    try {
        m_thread = std::thread([this, level] {
            ApplyThreadPriorityLevel(level);
            t_readAhead = true;
            Prot("CasheRead_thread>>\r\n");
            // An exception that left the thread function would end the process, so failures are
            // kept in m_threadErr, where a read that lacks data finds them.
            try {
                CacheReadLoop();
            } catch (COneErrInfo* e) {
                std::lock_guard lock(m_threadErrMx);
                m_threadErr.CopyFrom(*e);
                m_threadErr.AddPoint("IFILECACHETHR01");
                delete e;
            } catch (const std::exception& x) {
                std::lock_guard lock(m_threadErrMx);
                m_threadErr.SetError("IFILECACHETHR02", 1359, x.what(), "");
            }
            Prot("CasheRead_thread<<\r\n");
            m_idle = true;
            m_running = false;
        });
    } catch (const std::system_error&) {
        m_running = false;
        m_err.SetError("IFILEOPENCACHE1", 8, "", "");
        return false;
    }
    return true;
}

// Sleeps up to the given time but wakes early on stop and, if asked, when the file goes online.
void CIFile::Pause(int ms, bool untilOnline)
{
    std::unique_lock lock(m_sleepMx);
    m_sleepCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stop.load() || (untilOnline && m_online); });
}

void CIFile::CacheReadLoop()
{
    std::vector<char> buf(kFetchUnit);
    uint32_t lastErr = 0;
    int count = 0;
    while (!m_stop) {
        // Idle first, then look: a reader that sees the flag clear knows this loop stays away.
        m_idle = false;
        if (m_online || m_backward) {
            m_idle = true;
            Pause(10);
            continue;
        }
        const int64_t p = Pos();
        int64_t window;
        {
            std::lock_guard lock(m_rateMx);
            // At 250000 bytes a second and 20 seconds the window is 5000000 bytes. With a rate of
            // 0 it is empty, counts as full, and nothing is fetched.
            window = int64_t(m_byteRate) * m_cacheSec;
        }
        const int64_t run = m_cache.GetCachedRun(p, window);
        if (run >= window) {
            for (int i = 0; i < 10 && !m_stop && !m_online; ++i)
                Pause(50);
            continue;
        }
        const int64_t start = p + run;
        const int64_t n
            = ClipFetch(start, std::min(m_cache.NextBlockStart(start), NextBoundary(start)), int64_t(kFetchUnit));
        // The window may reach past a boundary or the end, but the fetch does not; the loop waits
        // until the position or the cache has moved on.
        if (n <= 0) {
            Pause(5);
            continue;
        }
        try {
            std::memset(buf.data(), 0, buf.size());
            const int64_t got = Fetch(*m_reader, start, n, buf.data());
            m_cache.StoreBlock(start, buf.data(), got);
            count = 0, lastErr = 0;
            std::lock_guard lock(m_threadErrMx);
            // One good fetch withdraws the published error, so reads stop throwing it.
            m_threadErr.Clear();
        } catch (COneErrInfo* e) {
            // The error object passes to OnFetchFailure, which deletes it on both ways out.
            OnFetchFailure(e, &lastErr, &count);
        }
        Pause(5);
    }
}

// A failure is retried; the third in a row with the same number is published for the reads
// that need the data, then the loop waits up to a minute (a changed recording of the server
// at once).
void CIFile::OnFetchFailure(COneErrInfo* e, uint32_t* lastErr, int* count)
{
    // An error with a new number counts as 1; its repetition counts as 2 and adds a wait of 100
    // ms; the next is published. Setting the count back to 2 makes a further failure with that
    // number publish again at once. A changed recording is published at first sight.
    const uint32_t code = e->GetCode();
    const bool changed = code == uint32_t(CIFileHttp::kErrChanged) && !m_serverTag.empty();
    if (code != *lastErr && !changed) {
        *lastErr = code;
        *count = 1;
    } else {
        ++*count;
    }
    if (*count >= 3 || changed) {
        {
            std::lock_guard lock(m_threadErrMx);
            m_threadErr.CopyFrom(*e);
            m_threadErr.AddPoint("IFILEFETCHFAIL1");
        }
        *count = 2;
        delete e;
        Pause(kFailWaitMs, true);
        return;
    }
    delete e;
    if (*count == 2)
        Pause(100);
}
