/*
 * Writes a report to a temporary file and renames it over the target at the end. Run checks both
 * paths, starts a log of its own, sends one CSysTraceWriter through RunSections, then flushes,
 * stops and renames; a failure of the log sets g_MessErr and skips the rename. A section's
 * exception ends only that section.
 */
#include "SysTraceRun.h"

#include "C_Exception.h"
#include "DebugProt.h"
#include "MessError.h"
#include "STLHelper.h"
#include "SysTraceWriter.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>

#include "Win32Error.h"

CSysTraceRun::CSysTraceRun(std::string target, std::string header, std::vector<SysTraceSection> sections, ProtFn prot)
    : m_target(std::move(target)), m_header(std::move(header)), m_sections(std::move(sections)), m_prot(std::move(prot))
{ }

std::string CSysTraceRun::TempPath(const std::string& target)
{
    return target + ".part";
}

bool CSysTraceRun::IsRegularOrMissing(const std::string& path)
{
    struct stat st { };
    // Any other error, such as a folder that may not be searched, counts as not acceptable.
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

bool CSysTraceRun::LooksLikeTrace(const std::string& path)
{
    if (!IsRegularOrMissing(path))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char head[160] = {};
    // The mark must lie within the first 159 bytes. A missing file has already failed at fopen, so
    // it gives false.
    const size_t n = std::fread(head, 1, sizeof head - 1, f);
    std::fclose(f);
    return n == 0 || std::string(head, n).find("\r\nSTART PROTOCOL ") != std::string::npos;
}

void CSysTraceRun::RunSections(CSysTraceWriter& w)
{
    for (const SysTraceSection& s : m_sections) {
        std::string failure;
        try {
            s.write(w);
        } catch (C_Exception* e) {
            // Copied out before Delete gives up the exception.
            failure = e->GetText();
            e->Delete();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "Unspecified error.";
        }
        if (!failure.empty())
            w.ErrorLine("Q6MZ1XKT4HR8WDC", FormatStr("Section \"%s\" failed: %s", s.name.c_str(), failure.c_str()));
    }
}

bool CSysTraceRun::Run()
{
    if (m_prot)
        m_prot("Create SYSTEM trace>>");
    const std::string temp = TempPath(m_target);
    bool ok = false;
    if (!IsRegularOrMissing(m_target) || !IsRegularOrMissing(temp)) {
        g_MessErr.SetError("C3WJ8QZK1NV5TRA", 87, FormatStr("\"%s\" is not a file.", m_target.c_str()));
        g_MessErr.AddPoint("GYRCP3KRFH6N1ZK");
    } else {
        // Drops what an interrupted run left behind.
        std::remove(temp.c_str());
        CDebugProt log;
        log.Setup({}, false, false, 0, 0, 0, 0, false, {}, {}, nullptr, nullptr, nullptr);
        if (!log.Start(temp.c_str(), m_header, false)) {
            g_MessErr.AddPoint("GYRCP3KRFH6N1ZK");
        } else {
            CSysTraceWriter w(log);
            RunSections(w);
            log.Flush();
            // An inactive log is asked for its error at once; otherwise the error is read after
            // Stop, so a failure while closing also prevents the rename.
            uint32_t failed = !log.IsActive() ? log.GetLastLogError() : 0;
            if (!failed) {
                log.Stop(false);
                failed = log.GetLastLogError();
            }
            if (failed)
                g_MessErr.SetError("T9P2C0TUGZ5XCPM", failed);
            else if (std::rename(temp.c_str(), m_target.c_str()) != 0)
                g_MessErr.SetError("P0DX7RZ2KQ9MF4L", hvk::platform::Win32FromErrno(errno));
            else
                ok = true;
        }
        // Stop comes first so that the log no longer writes to the file being removed.
        log.Stop(true);
        if (!ok)
            std::remove(temp.c_str());
    }
    if (m_prot)
        m_prot("Create SYSTEM trace<<");
    return ok;
}
