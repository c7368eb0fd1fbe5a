/*
 * Checks the inputs of a file analysis, creates its report files, and starts, stops and winds up
 * the worker thread that does the run. StartStop goes from checks to creation to start; the
 * worker's messages return through the host to OnMessage, which keeps the progress and ends the
 * run. A non-null m_worker is the running state, and the run number tells its messages from late
 * ones of an earlier run. While AskStop has its question open, the worker is held and an end
 * message is parked until the answer is known. Apart from the posting callback, the controller's
 * methods belong on the user-interface thread.
 */
#include "FileAnalyzCtl.h"

#include "FileException.h"
#include "File64.h"
#include "MessError.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

namespace {

enum : unsigned {
    IDS_PROCESSING = 59998,
    IDS_NO_SOURCE = 59999,
    IDS_NO_LOG = 60000,
    IDS_LOG_EXISTS = 60001,
    IDS_LOG_IS_SOURCE = 60002,
    IDS_SUMMARY = 60003,
    IDS_PASSED = 60004,
    IDS_FAILED = 60005,
    IDS_NA = 60314,
    IDS_ASK_INTERRUPT = 60544,
    IDS_NO_FOOTER = 60604,
    IDS_FOOTER_IS_SOURCE = 60605,
    IDS_FOOTER_EXISTS = 60606,
    IDS_FOOTER_IS_LOG = 62400, // a check the analyser's listed texts have no id for
};

// LoadStr fills the placeholders printf-style, so their order and types must fit the calls below:
// two ints for IDS_PROCESSING, the path for the two "already exists" questions, and for
// IDS_SUMMARY the verdicts on integrity, synchronization and sum in that order.
const StrTableEntry kStrings[] = {
    {IDS_PROCESSING, "Processing %d blocks of %d total.", nullptr},
    {IDS_NO_SOURCE, "You must specify a HVK file to be analyzed.", nullptr},
    {IDS_NO_LOG, "You must specify a log file.", nullptr},
    {IDS_LOG_EXISTS, "The log file \"%s\" already exists.\r\nDo you want to replace it?", nullptr},
    {IDS_LOG_IS_SOURCE, "You cannot use the same name for both the HVK file to be analyzed and the log file.", nullptr},
    {IDS_SUMMARY,
        "Analysis of the HVK file is complete.\r\n\r\nControl block integrity:   %s\r\nSynchronization:   "
        "%s\r\nControl sum:   %s\r\n",
        nullptr},
    {IDS_PASSED, "passed", nullptr},
    {IDS_FAILED, "failed", nullptr},
    {IDS_NA, "n/a", nullptr},
    {IDS_ASK_INTERRUPT, "Do you want to interrupt the current operation?", nullptr},
    {IDS_NO_FOOTER, "You must specify a footer file.", nullptr},
    {IDS_FOOTER_IS_SOURCE, "You cannot use the same name for both the HVK file to be analyzed and the footer file.",
        nullptr},
    {IDS_FOOTER_EXISTS, "The footer file \"%s\" already exists.\r\nDo you want to replace it?", nullptr},
    {IDS_FOOTER_IS_LOG, "You cannot use the same name for both the log file and the footer file.", nullptr},
};
// The registration happens as a side effect of initialising this constant; the constructor
// mentions it only so that it counts as used.
const bool kStringsRegistered = RegisterStringTable(kStrings, std::size(kStrings));

// The format may carry plain words as well, as in OpeningLines. The finished text has to fit 96
// bytes with its terminator, since the result of strftime is not looked at.
std::string NowText(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char text[96];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// The default name of a report file: the folder of current (of src when current is empty),
// src's name and the tail.
std::string ReportName(const std::string& current, const std::string& src, const std::string& tail)
{
    // Of the earlier report name only the folder survives: "/out/old.txt" with a source named "a"
    // in "/rec" becomes "/out/a.txt". Nothing is inserted between the parts, so Dir has to bring
    // its own closing separator.
    const PathParts s = SplitPath(src);
    const PathParts folder = SplitPath(current.empty() ? src : current);
    return folder.Drive + folder.Dir + s.Name + tail;
}

} // namespace

bool AnalyzSameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code ec1, ec2;
    // Only existing files can be compared by identity, which sees through links and other
    // spellings. If that comparison itself fails, the answer is false.
    if (fs::exists(a, ec1) && fs::exists(b, ec2)) {
        std::error_code ec;
        return fs::equivalent(a, b, ec);
    }
    // For a file still to be created, the existing part of its path is resolved and the rest only
    // tidied, so a new name reached through a linked folder still matches.
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec1), ec1);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec2), ec2);
    // The fallback works on the text alone: "/a/b/../x.txt" equals "/a/x.txt", but links are not
    // followed.
    return !ec1 && !ec2 ? ca == cb : fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
}

CFileAnalyzCtl::CFileAnalyzCtl(IAnalyzDlgHost& host, CMessError& err, std::string productText)
    : m_host(host), m_err(err), m_strProduct(std::move(productText))
{
    (void)kStringsRegistered;
}

// The worker's thread posts through a plain host pointer and uses the shared error object. It must
// be finished before the controller goes, and both objects must outlive the controller.
CFileAnalyzCtl::~CFileAnalyzCtl()
{
    if (m_worker) {
        m_worker->Stop();
        m_worker->Join();
    }
}

// The source is stored first because both defaults are built from it. A report name the user typed
// is replaced as well; only its folder is kept.
void CFileAnalyzCtl::SetSource(const std::string& path)
{
    fields.strSrc = path;
    DefaultLogName();
    DefaultFooterName();
}

// Unticking empties the name, folder included, so ticking again starts from the source's folder.
void CFileAnalyzCtl::SetUseLog(bool on)
{
    fields.bUseLog = on;
    DefaultLogName();
}

void CFileAnalyzCtl::SetUseFoot(bool on)
{
    fields.bUseFoot = on;
    DefaultFooterName();
}

void CFileAnalyzCtl::DefaultLogName()
{
    // Without a source the name stays as it is, even when the box is unticked; StartStop passes on
    // an empty name then, so the leftover has no effect.
    if (fields.strSrc.empty())
        return;
    fields.strLog = fields.bUseLog ? ReportName(fields.strLog, fields.strSrc, ".txt") : std::string();
}

void CFileAnalyzCtl::DefaultFooterName()
{
    if (fields.strSrc.empty())
        return;
    fields.strFoot = fields.bUseFoot ? ReportName(fields.strFoot, fields.strSrc, "_footer.dat") : std::string();
}

// The opening is a trial that reports an unreadable source before any report file is touched;
// nothing is read, and the file is closed again at once.
bool CFileAnalyzCtl::CheckSourceFile(const std::string& src)
{
    if (src.empty()) {
        m_host.Warn(LoadStr(IDS_NO_SOURCE));
        return false;
    }
    CFile64 f;
    CFileException fe;
    if (!f.Open(src, CFile64::modeRead | CFile64::shareDenyWrite | CFile64::typeBinary, &fe)) {
        m_err.SetFileError("ANZ2OPENSOURCE1", &fe);
        m_host.ErrorBox();
        return false;
    }
    f.Abort();
    return true;
}

// The question about replacing comes last, so the user is asked only about a name that passed the
// other checks. The argument other is empty when the second report is not wanted, which skips that
// comparison.
bool CFileAnalyzCtl::CheckReportFile(const std::string& path, const std::string& src, const std::string& other,
    unsigned emptyId, unsigned sameAsSrcId, unsigned existsId)
{
    if (path.empty()) {
        m_host.Warn(LoadStr(emptyId));
        return false;
    }
    // Another spelling, a link or a hard link of the recording would be truncated: compared
    // by what they name, not by their text.
    if (AnalyzSameFile(path, src)) {
        m_host.Warn(LoadStr(sameAsSrcId));
        return false;
    }
    if (!other.empty() && AnalyzSameFile(path, other)) {
        m_host.Warn(LoadStr(IDS_FOOTER_IS_LOG));
        return false;
    }
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return m_host.AskYesNo(LoadStr(existsId, path.c_str()));
    return true;
}

std::string CFileAnalyzCtl::OpeningLines() const
{
    return m_strProduct + "\r\n" + NowText("%Y-%m-%d at %H:%M:%S Analyze process started") + "\r\n";
}

// Opens, writes the opening lines and closes again: the worker is given the path, not the open
// file. The error is recorded before ErrorBox because the box shows what the error object holds.
bool CFileAnalyzCtl::CreateLogFile(const std::string& path)
{
    CFile64 f;
    CFileException fe;
    if (!f.Open(path, CFile64::modeCreate | CFile64::modeWrite | CFile64::typeBinary, &fe)) {
        m_err.SetFileError("ANZ2CREATELOG01", &fe);
        m_host.ErrorBox();
        return false;
    }
    try {
        const std::string lines = OpeningLines();
        f.Write(lines.data(), uint32_t(lines.size()));
        f.Flush();
        f.Close();
    } catch (CFileException* e) {
        m_err.SetFileError("ANZ2WRITELOG001", e);
        // The exception arrives as a pointer that the handler owns, so it is deleted once its
        // details are recorded.
        delete e;
        f.Abort();
        m_host.ErrorBox();
        return false;
    }
    return true;
}

bool CFileAnalyzCtl::CreateFooterFile(const std::string& path, std::string* work)
{
    // A new file beside the chosen one; it takes the chosen name only when the run is done.
    std::string name = path + ".XXXXXX";
    // mkstemp writes the chosen suffix into name itself and creates the file exclusively, so no
    // existing file is hit. Lying in the same folder, it can later be renamed without being
    // copied.
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        CFileException fe(
            CFileException::OsErrorToCause(uint32_t(errno == EACCES ? 5 : 3)), errno == EACCES ? 5 : 3, path);
        m_err.SetFileError("ANZ2CREATEFOOTR", &fe);
        m_host.ErrorBox();
        return false;
    }
    const std::string lines = OpeningLines();
    // A short write counts as a failure too and is reported as a full disk. The work file is
    // removed then, and the caller's work name is set only on success.
    const bool ok = write(fd, lines.data(), lines.size()) == ssize_t(lines.size());
    close(fd);
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(name, ec);
        CFileException fe(CFileException::diskFull, 112, path);
        m_err.SetFileError("ANZ2WRITEFOOTER", &fe);
        m_host.ErrorBox();
        return false;
    }
    *work = name;
    return true;
}

bool CFileAnalyzCtl::StartStop(uint32_t fpsPart)
{
    if (m_worker) {
        bool stopped = false;
        AskStop(&stopped);
        return stopped;
    }
    // An empty report name tells the worker that the report is not wanted, so names left over in
    // unticked fields are not passed on.
    AnalyzInputs in;
    in.strSrc = fields.strSrc;
    in.strLog = fields.bUseLog ? fields.strLog : std::string();
    in.strFoot = fields.bUseFoot ? fields.strFoot : std::string();
    in.nFpsPart = fpsPart;
    // Every check comes before anything is created.
    if (!CheckSourceFile(in.strSrc))
        return false;
    if (fields.bUseLog
        && !CheckReportFile(in.strLog, in.strSrc, in.strFoot, IDS_NO_LOG, IDS_LOG_IS_SOURCE, IDS_LOG_EXISTS))
        return false;
    if (fields.bUseFoot
        && !CheckReportFile(in.strFoot, in.strSrc, in.strLog, IDS_NO_FOOTER, IDS_FOOTER_IS_SOURCE, IDS_FOOTER_EXISTS))
        return false;
    if (fields.bUseLog && !CreateLogFile(in.strLog))
        return false;
    if (fields.bUseFoot && !CreateFooterFile(in.strFoot, &in.strFootWork))
        return false;
    // Has to come before the worker is made, because the inputs are moved into it and their
    // strings are gone afterwards.
    m_host.Prot(FormatStr(
        "Start analyz: src=[%s] log=[%s] foot=[%s]\r\n", in.strSrc.c_str(), in.strLog.c_str(), in.strFoot.c_str()));
    m_nRangeEnd = m_nProgress = 0;
    // A new number for each run lets OnMessage drop messages of the last run that are still
    // queued.
    const uint32_t runId = ++m_nRunId;
    IAnalyzDlgHost* host = &m_host;
    m_worker = std::make_unique<CFileAnalyzProc>(
        std::move(in),
        [host](uint32_t msg, intptr_t w, intptr_t l, uint32_t id) { host->PostFromWorker(msg, w, l, id); }, runId,
        m_err, m_nBlockSize);
    // The worker is already stored in m_worker, so OnMessage recognises even its first message.
    m_worker->Start();
    return true;
}

// Needs a running worker and a flag the caller has set to false, as it is written only when the
// run ends here. The plain pointer stays valid during the question because OnMessage parks the end
// instead of destroying the worker.
void CFileAnalyzCtl::AskStop(bool* stopped)
{
    // Held still at its next stop test while the user decides; it holds nothing there. A run
    // that ends meanwhile is taken up after the answer.
    CFileAnalyzProc* worker = m_worker.get();
    worker->Hold(true);
    m_bAsking = true;
    const bool yes = m_host.AskYesNo(LoadStr(IDS_ASK_INTERRUPT));
    m_bAsking = false;
    // Stop is set before the hold is lifted; the other way round the worker could run on past the
    // test where it waited.
    if (yes)
        worker->Stop();
    worker->Hold(false);
    if (yes) {
        worker->Join();
        m_worker.reset();
        // An end that arrived during the question is dropped: the user chose to stop, so neither a
        // summary nor an error box follows.
        m_pendingEnd.reset();
        *stopped = true;
        return;
    }
    if (m_pendingEnd) {
        // The values are copied out before the reset. With m_bAsking false again, OnMessage now
        // winds up the run instead of parking the message a second time.
        const auto [w, l] = *m_pendingEnd;
        m_pendingEnd.reset();
        *stopped = OnMessage(WMUSER_AnalyzEnd, w, l, worker->GetRunId());
    }
}

bool CFileAnalyzCtl::CanClose()
{
    if (!m_worker)
        return true;
    bool stopped = false;
    AskStop(&stopped);
    return stopped;
}

bool CFileAnalyzCtl::OnMessage(uint32_t msg, intptr_t wParam, intptr_t lParam, uint32_t runId)
{
    if (!m_worker || runId != m_worker->GetRunId())
        return false;
    if (m_bAsking && msg == WMUSER_AnalyzEnd) {
        m_pendingEnd = std::make_pair(wParam, lParam);
        return false;
    }
    switch (msg) {
    case WMUSER_AnalyzRange: m_nRangeEnd = lParam; return false;
    case WMUSER_AnalyzProgress: m_nProgress = wParam; return false;
    case WMUSER_AnalyzEnd: break;
    default: return false;
    }
    // The end message may be handled while the thread is still on its way out, so it is joined
    // before the object is destroyed. The worker is gone before RunEnded, so IsRunning is already
    // false when the dialog redraws.
    m_worker->Join();
    m_worker.reset();
    m_host.RunEnded();
    // A negative wParam is a failed run and shows the recorded error. Otherwise lParam holds the
    // result bits; with none set the run ends without a box.
    if (wParam < 0) {
        m_err.AddPoint("ANZ2RUNFAILED01");
        m_host.ErrorBox();
    } else if (lParam != 0) {
        bool errorIcon = false;
        const std::string text = SummaryText(uint32_t(lParam), &errorIcon);
        m_host.Summary(text, errorIcon);
    }
    return true;
}

std::string CFileAnalyzCtl::StatusText() const
{
    return LoadStr(IDS_PROCESSING, int(m_nProgress), int(m_nRangeEnd));
}

std::string CFileAnalyzCtl::SummaryText(uint32_t bits, bool* errorIcon)
{
    using namespace AnalyzBits;
    // The failed bit of a check lies directly above its passed bit, so a passed bit of 0x4 goes
    // with 0x8. If both were set, passed would win; with neither the check is "n/a".
    auto verdict = [bits](uint32_t passed) {
        return LoadStr(bits & passed ? IDS_PASSED : bits & (passed * 2) ? IDS_FAILED : IDS_NA);
    };
    *errorIcon = (bits & (kSyncFailed | kIntegFailed | kSumFailed)) != 0;
    return LoadStr(
        IDS_SUMMARY, verdict(kIntegPassed).c_str(), verdict(kSyncPassed).c_str(), verdict(kSumPassed).c_str());
}
