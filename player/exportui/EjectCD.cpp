/*
 * Ejects the discs of a comma-separated list of drives. Run splits the list and calls RunEjectCD
 * for each drive, which opens the device and takes it through a table of steps; RetriedStep
 * repeats a step that fails, with a pause between tries. The device control and the wait are
 * replaceable functions, and the outcome ends up in the shared error object and the log.
 */
#include "EjectCD.h"

#include "ErrTexts.h"
#include "ImDiscStrings.h"
#include "MessError.h"
#include "OptProf.h"
#include "PlayDebugLog.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"

#include <QApplication>
#include <QThread>
#include <chrono>
#include <thread>

using namespace hvk::platform;

namespace {

// The wait cursor while the UI thread ejects.
class CWaitCursor {
public:
    // The override cursor belongs to the UI thread, so other threads, or a process without an
    // application object, leave it alone. The decision is stored so that the destructor undoes
    // exactly what was done here.
    CWaitCursor() : m_bShown(qApp && QThread::currentThread() == qApp->thread())
    {
        if (m_bShown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CWaitCursor()
    {
        if (m_bShown)
            QApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time.
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_bShown;
};

} // namespace

CEjectCD::CEjectCD(std::string drives, CMessError* err, COptProf& opts)
    : m_drives(std::move(drives)), m_err(err), m_opts(opts), m_make(SystemVolumeControl), m_wait([](int ms) {
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      })
{
    DiscStringsReady();
}

void CEjectCD::Log(const std::string& text) const
{
    (m_log ? *m_log : PlayDebugLog()).Output(0, (text + "\r\n").c_str());
}

// Trims blanks and one trailing slash: " /dev/sr0/ " becomes "/dev/sr0".
std::string CEjectCD::MakeDevicePath(const std::string& drive)
{
    std::string path = TrimSpace(drive);
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// A drive that fails does not stop the ones after it, but makes the result false. Empty entries
// are skipped, so "/dev/sr0, ,/dev/sr1" ejects two drives and an empty list succeeds.
bool CEjectCD::Run()
{
    std::string list = TrimSpace(m_drives);
    bool ok = true;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string drive = TrimSpace(list.substr(0, comma));
        list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
        if (!drive.empty() && !RunEjectCD(drive))
            ok = false;
    }
    return ok;
}

// Needs at least one try to do any work, which RunEjectCD ensures. Earlier failures are only
// logged; the last one sets the error and returns without another pause.
bool CEjectCD::RetriedStep(const Step& step, IVolumeControl& dev, int retries, int pauseMs, CMessError& err)
{
    const char* name = step.name;
    for (int n = 0; n < retries; ++n) {
        Log(FormatStr("RunEjectCD[%s>> n=%d]", name, n));
        const uint32_t rc = (dev.*step.op)();
        if (rc == 0)
            return true;
        if (n == retries - 1) {
            err.SetError(step.site, rc, SysErrText(rc));
            return false;
        }
        Log(FormatStr("RunEjectCD[%s_error=%d,%s]", name, int(rc), SysErrText(rc).c_str()));
        m_wait(pauseMs);
    }
    return false;
}

bool CEjectCD::RunEjectCD(const std::string& drive)
{
    CMessError own;
    CMessError& err = m_err ? *m_err : own;
    const int timeout = m_opts.GetOptInt("EjectLockTimeout");
    // At least 1, because the number also divides the timeout below.
    const int retries = std::max(1, m_opts.GetOptInt("EjectLockRetries"));
    Log(FormatStr("RunEjectCD>>(timeout=%d ms, retries=%d)", timeout, retries));
    CWaitCursor cursor;
    const std::string path = MakeDevicePath(drive);
    Log(FormatStr("RunEjectCD[Device control,drive=%s]", path.c_str()));
    Log("RunEjectCD[CreateFile>>]");
    std::unique_ptr<IVolumeControl> dev = m_make();
    // The timeout is spread over the tries of one step: 10000 ms and 20 tries give pauses of 500
    // ms. Each step starts its tries afresh, so the whole ejection can take longer than the
    // timeout.
    const int pause = timeout / retries;
    bool ok = false;
    if (const uint32_t rc = dev->Open(path)) {
        err.SetError("JRP9ATYW27Z2J77", rc, SysErrText(rc));
    } else {
        // The order matters: the volume is locked and dismounted before removal is allowed and the
        // disc ejected. The first step that fails for good ends the sequence.
        static const Step kSteps[] = {
            {"LOCK_VOLUME", "B28RES55TVTBB45", &IVolumeControl::Lock},
            {"DISMOUNT_VOLUME", "2HJNR57ECNP0TM4", &IVolumeControl::Dismount},
            {"STORAGE_MEDIA_REMOVAL", "3WQ59QRQYY6A7AA", &IVolumeControl::AllowRemoval},
            {"STORAGE_EJECT_MEDIA", "SUNT3K4BI472DMM", &IVolumeControl::Eject},
        };
        const bool dismount = !m_opts.GetOptBool("EjectDisDismount");
        ok = true;
        for (const Step& s : kSteps) {
            // The dismount is recognised by its place in the table, so moving the entries means
            // changing this index too.
            if (&s == &kSteps[1] && !dismount)
                continue;
            if (!RetriedStep(s, *dev, retries, pause, err)) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        // Code 5 gets a text of its own; for others the system's message is kept below a general
        // sentence.
        const std::string text = err.GetCode() == 5 ? LoadStr(60608) : LoadStr(60609) + "\r\n\r\n" + err.GetText();
        err.SetText(text);
        err.AddTextExt("[" + path + "]");
    }
    Log("RunEjectCD[CloseHandle>>]");
    // Reached after a failed Open as well, so each device object gets its Close.
    dev->Close();
    Log(FormatStr("RunEjectCD<<(%s)", ok ? "OK" : "ERROR"));
    return ok;
}
