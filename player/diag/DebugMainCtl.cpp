/*
 * Decides what the Debug dialog's buttons do, working on sysFile, genFile and use, which the
 * dialog edits directly. Init runs at opening, Controls derives the enabled states from the fields
 * and the disk, and Apply checks the fields before it touches the log or saves the options. Errors
 * are put into g_MessErr before ErrorBox is called, because the box shows that object. m_inUse
 * holds the general trace name of the last Apply, by which the next one sees whether a running log
 * must move to another file.
 */
#include "DebugMainCtl.h"

#include "DateNumber.h"
#include "DebugProt.h"
#include "ErrTexts.h"
#include "FileInfoText.h"
#include "FolderUtil.h"
#include "MessError.h"
#include "OptProf.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "SysTraceRun.h"
#include "Win32Error.h"

#include <cerrno>
#include <cstdio>

namespace {

constexpr uint32_t kIconExclamation = 0x30;

bool BeginsWith(const std::string& text, const std::string& prefix)
{
    // An empty prefix matches nothing; otherwise an empty data folder would exempt every path from
    // the folder check in CheckLocalFile.
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string FolderOf(const std::string& path)
{
    return SplitPath(path).FolderNoBs;
}

std::string SizeLabel(const DebugFileState& s)
{
    return FormatStr("size: %s", GetSizeText(int64_t(s.size)).c_str());
}

} // namespace

CDebugMainCtl::CDebugMainCtl(COptProf& options, DebugLogHooks hooks, IDebugMainHost& host, std::string appDataFolder)
    : sysFile(options.GetOptStr("DebugFile0")),
      genFile(options.GetOptStr("DebugFile1")),
      use(options.GetOptBool("DebugUse1")),
      m_opts(options),
      m_hooks(std::move(hooks)),
      m_host(host),
      m_appData(std::move(appDataFolder)),
      m_inUse(genFile)
{
    // Without a hook of its own the permission comes from the options. The lambda holds this, so
    // it may be called only while this object lives.
    if (!m_hooks.canWriteCommon)
        m_hooks.canWriteCommon = [this] { return m_opts.CanWriteCommon(); };
}

void CDebugMainCtl::Init()
{
    CDebugProt* log = m_hooks.log;
    // All conditions count: a log that is merely not running, with error code 0, leaves the switch
    // on and shows no link.
    m_link = use && log && !log->IsActive() && log->GetLastLogError() != 0;
    if (m_link)
        use = false;
    // The switch now differs from the stored option, so Apply is enabled to let the user save
    // that.
    m_apply = m_link;
}

DebugFileState CDebugMainCtl::StateOf(const std::string& path)
{
    DebugFileState s;
    // No name gives size 0 and no folder, which disables View, Open Folder and Clear for it.
    if (path.empty())
        return s;
    FindFileSize(path, &s.size);
    s.folderOk = FolderExists(GetExistingPath(FolderOf(path), false));
    return s;
}

DebugControls CDebugMainCtl::Controls() const
{
    DebugControls c;
    const DebugFileState sys = StateOf(sysFile), gen = StateOf(genFile);
    c.viewSys = sys.size != 0;
    c.openSys = sys.folderOk;
    c.sizeSys = SizeLabel(sys);
    c.genEdit = use;
    c.viewGen = gen.size != 0;
    c.openGen = gen.folderOk;
    c.clear = gen.size != 0;
    c.sizeGen = SizeLabel(gen);
    c.restore = !IsDefault();
    return c;
}

bool CDebugMainCtl::IsDefault() const
{
    // File names are compared exactly: on this file system a name in another case is another file.
    return use == m_opts.DefOptBool("DebugUse1") && sysFile == m_opts.DefOptStr("DebugFile0")
        && genFile == m_opts.DefOptStr("DebugFile1");
}

void CDebugMainCtl::RestoreDefaults()
{
    use = m_opts.DefOptBool("DebugUse1");
    sysFile = m_opts.DefOptStr("DebugFile0");
    genFile = m_opts.DefOptStr("DebugFile1");
    // Only the fields have changed so far; options and log follow at the next Apply.
    m_apply = true;
}

bool CDebugMainCtl::SameNames() const
{
    // Equal names clash only while the general trace is on; with it off, both fields may hold the
    // same path.
    return use && sysFile == genFile;
}

bool CDebugMainCtl::CheckLocalFile(const std::string& path, int edit, const char* siteNotLocal)
{
    // The file need not exist yet: the drive is that of its nearest existing folder.
    if (path.empty() || path[0] != '/' || !IsOnFixedDrive(GetExistingPath(FolderOf(path), false))) {
        g_MessErr.SetError(siteNotLocal, 0,
            FormatStr("You must use a local path for the trace file \"%s\".", SplitPath(path).NameExt.c_str()),
            BracketLine(path.c_str()));
        m_host.FocusEdit(edit);
        m_host.ErrorBox();
        return false;
    }
    const std::string folder = SplitPath(path).FolderBs;
    // A missing folder is accepted only below the application's data folder; elsewhere it is taken
    // for a wrong entry.
    if (!FolderExists(FolderOf(path)) && !BeginsWith(folder, m_appData)) {
        m_host.FocusEdit(edit);
        m_host.MessageBox(FormatStr("The folder \"%s\" is invalid or does not exist.", folder.c_str()));
        return false;
    }
    return true;
}

// Callers must have checked that the log exists. A null path comes from OnClear when only the
// hidden log was open. The site code is added to the error object so that the box tells which
// caller failed.
bool CDebugMainCtl::StartLog(const char* path, bool withHidden, const char* site)
{
    CDebugProt* log = m_hooks.log;
    if (!log->Start(path, m_hooks.header ? m_hooks.header() : std::string(), withHidden)) {
        g_MessErr.AddPoint(site);
        m_host.ErrorBox();
        return false;
    }
    // The option dump can go into the log only once it has started. A missing dump hook leaves
    // just the heading, and a missing prot hook skips the line.
    if (m_hooks.prot)
        m_hooks.prot("Options after started trace:\r\n" + (m_hooks.dumpOptions ? m_hooks.dumpOptions() : "") + "\r\n");
    return true;
}

void CDebugMainCtl::SaveOptions(int today)
{
    m_opts.SetOptStr("DebugFile0", sysFile, true);
    m_opts.SetOptBool("DebugUse1", use, true);
    m_opts.SetOptStr("DebugFile1", genFile, true);
    // The start date is kept only while the trace is on; switching it off stores 0.
    m_opts.SetOptInt("DebugStartOn1", use ? today : 0, true);
    if (!m_opts.WriteRegOpt(&g_MessErr, true))
        g_MessErr.AddPoint("S1EK1FGYPUVGAN9");
}

bool CDebugMainCtl::Apply()
{
    // The link goes away with any attempt to apply, even one refused below.
    m_link = false;
    if (!m_hooks.canWriteCommon()) {
        // Without permission, a dialog with nothing to apply may still close; only a pending
        // change is refused.
        if (!m_apply)
            return true;
        g_MessErr.SetError(
            "WYBRD1HF9WB04G3", 0, "You don't have permission to change these parameters.", {}, kIconExclamation);
        m_host.ErrorBox();
        return false;
    }
    if (SameNames()) {
        g_MessErr.SetError("SIEDN6NASE1PC1F", 0, "You cannot use the same name for different trace files.",
            BracketLine(sysFile.c_str()) + BracketLine(genFile.c_str()));
        m_host.FocusEdit(kEditSys);
        m_host.ErrorBox();
        return false;
    }
    // The general file is checked only when it will be used. The system trace file gets its check
    // in OnCreateSysTrace.
    if (use && !CheckLocalFile(genFile, kEditGen, "MAIJN1CGOPV6U8I"))
        return false;
    const int today = GetDateNumber();
    CDebugProt* log = m_hooks.log;
    bool running = log && log->IsActive();
    // A running log is stopped when the trace is switched off or its name has changed. With
    // "/t/a.log" in use and "/t/b.log" in the edit, it stops here and StartLog opens the new file
    // below; with an unchanged name it runs on undisturbed.
    if (running && (!use || genFile != m_inUse)) {
        log->Stop(false);
        running = false;
    }
    bool ok = true;
    if (use && log && !running)
        ok = StartLog(genFile.c_str(), false, "8IR7MK5TCFQNHV3");
    // When the log does not start, nothing is saved and Apply stays enabled.
    if (ok) {
        SaveOptions(today);
        m_apply = false;
    }
    m_inUse = genFile;
    return ok;
}

void CDebugMainCtl::OnClear()
{
    CDebugProt* log = m_hooks.log;
    if (genFile.empty() || !log)
        return;
    const std::string logPath = log->GetLogPath();
    // Compared with the log's own path rather than m_inUse, so a name edited but not yet applied
    // counts as another file.
    if (genFile != logPath) {
        // Not the running log's file: delete that one file only, and only when asked to.
        if (!CSysTraceRun::IsRegularOrMissing(genFile)
            || !m_host.AskYesNo(FormatStr("The file \"%s\" is not the file of the running general trace.\r\n"
                                          "Do you want to delete it?",
                genFile.c_str())))
            return;
        // A file that is already gone counts as deleted, hence no error for ENOENT.
        if (std::remove(genFile.c_str()) != 0 && errno != ENOENT) {
            g_MessErr.SetError(
                "415ZO6CKG3YJSUF", hvk::platform::Win32FromErrno(errno), {}, BracketLine(genFile.c_str()));
            m_host.ErrorBox();
        }
        return;
    }
    // Both states are read before Stop, as they decide below whether and how the log starts again.
    const bool wasActive = log->IsActive(), hideOpen = log->IsHideOpen();
    // Stopped before the removal: a log that kept the file open would go on writing to a file
    // without a name.
    if (wasActive || hideOpen)
        log->Stop(false);
    if (std::remove(genFile.c_str()) != 0 && errno != ENOENT) {
        g_MessErr.SetError("415ZO6CKG3YJSUF", hvk::platform::Win32FromErrno(errno), {}, BracketLine(genFile.c_str()));
        m_host.ErrorBox();
    }
    // The result is ignored, since the hidden file need not exist.
    if (const std::string hidden = log->GetHidePath(); !hidden.empty())
        std::remove(hidden.c_str());
    // Runs even when the removal failed, so that clearing does not leave the trace switched off.
    if (wasActive || hideOpen)
        StartLog(wasActive ? logPath.c_str() : nullptr, true, "UH8Y5YKUP6WSBE2");
}

// All checks come before the questions, so the user is asked to confirm only a run that can go
// ahead. The order is permission, names, location, file type, replacement and finally the long run
// itself.
void CDebugMainCtl::OnCreateSysTrace()
{
    if (!m_hooks.canWriteCommon()) {
        g_MessErr.SetError(
            "020ZHWIV05JKY25", 0, "You don't have permission to change these parameters.", {}, kIconExclamation);
        m_host.ErrorBox();
        return;
    }
    if (SameNames()) {
        g_MessErr.SetError("FG3KRJM9FE929E7", 0, "You cannot use the same name for different trace files.",
            BracketLine(sysFile.c_str()) + BracketLine(genFile.c_str()));
        m_host.FocusEdit(kEditSys);
        m_host.ErrorBox();
        return;
    }
    if (!CheckLocalFile(sysFile, kEditSys, "MV7KGT48SRFHPF4"))
        return;
    if (!CSysTraceRun::IsRegularOrMissing(sysFile)) {
        m_host.FocusEdit(kEditSys);
        m_host.MessageBox(FormatStr("\"%s\" is not a file.", sysFile.c_str()));
        return;
    }
    // An empty file is replaced without a question, as there is nothing in it to lose.
    if (!CSysTraceRun::LooksLikeTrace(sysFile) && StateOf(sysFile).size != 0
        && !m_host.AskYesNo(
            FormatStr("The file \"%s\" is not a trace file.\r\nDo you want to replace it?", sysFile.c_str())))
        return;
    if (!m_host.AskYesNo("Creation of this file may take a few minutes. You cannot interrupt this process.\r\n"
                         "Do you want to create the file?"))
        return;
    // Only this name is saved here; changes to the general trace still wait for Apply. A failed
    // save does not stop the run.
    m_opts.SetOptStr("DebugFile0", sysFile, true);
    if (!m_opts.WriteRegOpt(&g_MessErr, true))
        g_MessErr.AddPoint("WOTAKF23EAWM9KE");
    m_host.RunSysTrace(sysFile);
}

bool CDebugMainCtl::IsTextFile(const std::string& path)
{
    // Tested before the open, because opening a named pipe for reading could block. A missing file
    // passes this test and fails at fopen.
    if (!CSysTraceRun::IsRegularOrMissing(path))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char head[4096];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // Only the first 4096 bytes count, and an empty file is text. Plain English text in UTF-16 is
    // not, since every second byte is zero.
    return std::string(head, n).find('\0') == std::string::npos;
}

void CDebugMainCtl::View(const std::string& path)
{
    if (path.empty())
        return;
    const std::string target = IsTextFile(path) ? path : FolderOf(path);
    if (!m_host.OpenWithDesktop(target)) {
        g_MessErr.SetError("VAYSCHJ64SED881", hvk::platform::Win32FromErrno(errno), {}, BracketLine(target.c_str()));
        m_host.ErrorBox();
    }
}

void CDebugMainCtl::OpenFolder(const std::string& path, const char* defaultOption)
{
    const std::string folder = FolderOf(path);
    if (folder.empty())
        return;
    // Only the option's default folder is created on demand; any other missing folder is reported,
    // so a mistyped name makes no folder.
    if (!FolderExists(folder) && folder == FolderOf(m_opts.DefOptStr(defaultOption))) {
        // A separate error object keeps a failed creation out of g_MessErr; the second
        // FolderExists test tells the user instead.
        CMessError quiet(1);
        CreateFolder(folder, nullptr, &quiet);
    }
    if (!FolderExists(folder)) {
        m_host.MessageBox(FormatStr("The folder \"%s\" is invalid or does not exist.", folder.c_str()));
        return;
    }
    if (!m_host.OpenWithDesktop(folder)) {
        g_MessErr.SetError("HYY8OIMBM61Z5KM", hvk::platform::Win32FromErrno(errno), {}, BracketLine(folder.c_str()));
        m_host.ErrorBox();
    }
}

void CDebugMainCtl::OnErrorLink()
{
    // The code is read from the log at the click, not kept from Init; without a log it is 0.
    const uint32_t code = m_hooks.log ? m_hooks.log->GetLastLogError() : 0;
    g_MessErr.SetError("UQQOQSZ6RRB5EBS", code);
    m_host.ErrorBox();
}
