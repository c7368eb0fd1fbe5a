/*
 * Carries out the clients' calls on the player host. Each member takes the module's lock, and
 * those that act on the view run under Guarded, so a program exception becomes a result code. A
 * command checks that the host is usable and the command enabled, calls the view inside a
 * CallActive scope and then asks TakeCaught whether a box came up. Failures made with Fail leave
 * their site and details in m_Err, which ErrorInfo and ErrorInfoExt read.
 */
#include "HvPlayerCore.h"

#include "ErrTexts.h"
#include "OleDate.h"
#include "PlayerCoreHost.h"
#include "STLHelper.h"
#include "WorkBook.h"

#include <filesystem>

namespace {

// Quotes g_MessErr as the extended text of a failure. The bodies that use it clear g_MessErr
// before calling the view, or an older error could be quoted.
std::string InfoBlock()
{
    return g_MessErr.FormatInfo(true, false);
}

} // namespace

CHvPlayerCore::CHvPlayerCore(IPlayerCoreHost& host, std::recursive_mutex& lock) : m_host(host), m_lock(lock) { }

// Leaves m_Err as it is, so a client can ask for the same error repeatedly until a member that
// clears it runs.
HRESULT CHvPlayerCore::ErrorInfo(std::string* text)
{
    std::lock_guard l(m_lock);
    if (!text)
        return E_INVALIDARG;
    *text = m_Err.IsError() ? m_Err.GetText() : std::string();
    return S_OK;
}

HRESULT CHvPlayerCore::ErrorInfoExt(std::string* text)
{
    std::lock_guard l(m_lock);
    if (!text)
        return E_INVALIDARG;
    *text = m_host.ErrorReport(m_Err);
    return S_OK;
}

HRESULT CHvPlayerCore::OpenFile(const std::string& fileName)
{
    std::lock_guard l(m_lock);
    Log("HVKCORE: OpenFile>>(" + fileName + ")");
    const HRESULT hr = Guarded([&] { return OpenFileBody(fileName); });
    Log("HVKCORE: OpenFile<<");
    return hr;
}

HRESULT CHvPlayerCore::OpenFileBody(const std::string& fileName)
{
    m_Err.Clear();
    if (!m_host.IsUsable())
        return Fail(E_ABORT, "YR3DKRLKWDYJFKC", fileName);
    // With an error_code, is_regular_file gives false for a path it cannot examine instead of
    // throwing.
    std::error_code ec;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec))
        return Fail(E_INVALIDARG, "XUPKX780GH3VH5W", fileName);
    g_MessErr.Clear();
    int opened = 0;
    {
        // Entering the scope forgets a box of an earlier call; leaving it resets only the flag, so
        // TakeCaught can still collect the box afterwards.
        CallActive active(*this);
        opened = m_host.OpenLocalFile(fileName);
    }
    // A caught box decides before the return value does: a refused question gives E_ABORT even if
    // opened is negative.
    if (const HRESULT hr = TakeCaught("8TSBFQ6CMMUB4OA"); FAILED(hr))
        return hr;
    // A negative value is an error, 0 means that the file was not opened and ends as E_ABORT, and
    // a positive value is success.
    if (opened < 0)
        return Fail(E_FAIL, "8TSBFQ6CMMUB4OA", InfoBlock() + "\r\n" + fileName);
    if (opened == 0)
        return Fail(E_ABORT, "BACBQT0K1TCG2I1", fileName);
    return S_OK;
}

// Having no recording is not a failure: the name is then empty and the result S_OK.
HRESULT CHvPlayerCore::NameFile(std::string* name)
{
    std::lock_guard l(m_lock);
    if (!name)
        return E_INVALIDARG;
    *name = m_host.HasRecording() ? m_host.GetWFileName() : std::string();
    return S_OK;
}

HRESULT CHvPlayerCore::CloseFile(bool closeApp)
{
    std::lock_guard l(m_lock);
    Log(FormatStr("HVKCORE: CloseFile>>(%d)", closeApp ? 1 : 0));
    const HRESULT hr = Guarded([&] { return CloseFileBody(closeApp); });
    Log("HVKCORE: CloseFile<<");
    return hr;
}

HRESULT CHvPlayerCore::CloseFileBody(bool closeApp)
{
    m_Err.Clear();
    // The argument is recorded as a 16-bit automation boolean, in which true is -1, all bits set.
    const int16_t arg = closeApp ? -1 : 0;
    const std::string argHex = BinToHexText(&arg, sizeof arg);
    if (!m_host.IsUsable())
        return Fail(E_ABORT, "BM70Z2FF0YR9LZR", argHex);
    // Without a recording this part is skipped, so a client can still ask an empty player to
    // close.
    if (m_host.HasRecording()) {
        if (!m_host.IsCommandEnabled(Cmd::kClose))
            return Fail(E_ABORT, "1U2ZG2VX81PI3SF", argHex);
        {
            CallActive active(*this);
            m_host.CloseFile();
        }
        if (const HRESULT hr = TakeCaught("1U2ZG2VX81PI3SF"); FAILED(hr))
            return hr;
    }
    // Reached only if the recording, where there was one, closed without a caught box; otherwise
    // the method has returned and no close is requested.
    if (closeApp) {
        m_bCloseRequested = true;
        m_host.PostCloseMainWindow();
    }
    return S_OK;
}

HRESULT CHvPlayerCore::StartPlay(bool fromStart)
{
    std::lock_guard l(m_lock);
    Log(FormatStr("HVKCORE: StartPlay>>(%d)", fromStart ? 1 : 0));
    const HRESULT hr = Guarded([&] { return StartPlayBody(fromStart); });
    Log("HVKCORE: StartPlay<<");
    return hr;
}

HRESULT CHvPlayerCore::StartPlayBody(bool fromStart)
{
    m_Err.Clear();
    if (!m_host.IsUsable())
        return Fail(E_ABORT, "AVOPKOTRVK6MOWH");
    if (!m_host.HasRecording())
        return Fail(E_POINTER, "XEECQZ1SSJF7CDQ");
    if (!m_host.IsCommandEnabled(Cmd::kPlay))
        return Fail(E_ABORT, "U6J18IDV8ZCFPGO");
    g_MessErr.Clear();
    int started = 0;
    {
        CallActive active(*this);
        // The jump to the start must come before playback begins. TakeCaughtOr runs here while the
        // scope is still open, which works because the caught box is cleared on entry, not on
        // exit.
        if (fromStart && !m_host.GoToPoint(0.0))
            return TakeCaughtOr(E_FAIL, "P89LD6X8Q5JZ25T");
        started = m_host.StartPlay();
    }
    if (const HRESULT hr = TakeCaught("DCZ3YCKSGV83PZ0"); FAILED(hr))
        return hr;
    if (started < 0)
        return Fail(E_FAIL, "DCZ3YCKSGV83PZ0", InfoBlock());
    if (started == 0)
        return Fail(E_ABORT, "H9E7HTT9Z6XRJ2M");
    return S_OK;
}

HRESULT CHvPlayerCore::Playing(bool* playing)
{
    std::lock_guard l(m_lock);
    if (!playing)
        return E_INVALIDARG;
    *playing = m_host.IsPlaying();
    return S_OK;
}

HRESULT CHvPlayerCore::StopPlay()
{
    std::lock_guard l(m_lock);
    Log("HVKCORE: StopPlay>>");
    const HRESULT hr = Guarded([&] {
        m_Err.Clear();
        if (!m_host.IsUsable())
            return Fail(E_ABORT, "4L4OCR4HPLU0424");
        // When nothing plays there is nothing to stop, and the command's enable rule is not
        // consulted.
        if (m_host.IsPlaying()) {
            if (!m_host.IsCommandEnabled(Cmd::kStop))
                return Fail(E_ABORT, "UG1R15S72SZTJ5L");
            CallActive active(*this);
            m_host.StopPlay();
        }
        return TakeCaught("UG1R15S72SZTJ5L");
    });
    Log("HVKCORE: StopPlay<<");
    return hr;
}

HRESULT CHvPlayerCore::TakeCaughtOr(HRESULT hr, const char* site)
{
    const HRESULT caught = TakeCaught(site);
    return FAILED(caught) ? caught : Fail(hr, site, InfoBlock());
}

// Writes out only on success. The callers preset it to date 0, which therefore remains after a
// failed conversion.
HRESULT CHvPlayerCore::DateOf(uint64_t fileTime, CoreVariant* out, const char* siteConvert)
{
    double date = 0;
    if (!FileTimeToOleDate(fileTime, &date))
        return Fail(E_FAIL, siteConvert);
    *out = CoreVariant::Date(date);
    return S_OK;
}

HRESULT CHvPlayerCore::Position(CoreVariant* time)
{
    std::lock_guard l(m_lock);
    if (!time)
        return E_INVALIDARG;
    return Guarded([&] {
        *time = CoreVariant::Date(0);
        uint64_t now = 0;
        // With no recording, or no clock time for the current place, the client gets date 0 and
        // S_OK, so 0 has to be read as "no time".
        if (!m_host.HasRecording() || !m_host.GetCurrentClockTime(&now))
            return S_OK;
        return DateOf(now, time, "O9TI5TPCKLWGDNW");
    });
}

HRESULT CHvPlayerCore::Sessions(long* count)
{
    std::lock_guard l(m_lock);
    if (!count)
        return E_INVALIDARG;
    *count = 0;
    CWorkBook* book = m_host.HasRecording() ? m_host.GetBook() : nullptr;
    if (!book)
        return S_OK;
    // Passing null for the index and both times asks for the number of sessions alone.
    const int n = book->GetSession(&m_Err, nullptr, nullptr, nullptr);
    if (n < 0)
        return E_FAIL;
    *count = n;
    return S_OK;
}

HRESULT CHvPlayerCore::SessionTime(long index, CoreVariant* start, CoreVariant* stop)
{
    std::lock_guard l(m_lock);
    Log("HVKCORE: SessionTime>>");
    if (index < 0 || !start || !stop)
        return E_INVALIDARG;
    return Guarded([&] { return SessionTimeBody(index, start, stop); });
}

HRESULT CHvPlayerCore::SessionTimeBody(long index, CoreVariant* start, CoreVariant* stop)
{
    *start = *stop = CoreVariant::Date(0);
    CWorkBook* book = m_host.HasRecording() ? m_host.GetBook() : nullptr;
    if (!book)
        return S_OK;
    m_Err.Clear();
    // Goes in as the requested index and is compared with it after the call, so the times of a
    // different session are not handed out as the requested one. With n = 3, index 3 is refused.
    int wanted = int(index);
    BookTime from = 0, to = 0;
    const int n = book->GetSession(&m_Err, &wanted, &from, &to);
    if (n < 0)
        return E_FAIL;
    if (index >= n || wanted != index)
        return Fail(E_INVALIDARG, "5O6S6303W7YC6OX");
    // Both conversions run; the first failure is the result.
    const HRESULT first = DateOf(from, start, "E9JPW5ST7698PEM");
    const HRESULT second = DateOf(to, stop, "T6P8UEWWQQ18TQD");
    if (FAILED(first) || FAILED(second))
        return FAILED(first) ? first : second;
    Log("HVKCORE: SessionTime<<");
    return S_OK;
}

HRESULT CHvPlayerCore::SetPosition(const CoreVariant* time)
{
    std::lock_guard l(m_lock);
    Log("HVKCORE: SetPosition>>");
    // Any other kind is refused before the recording is looked at.
    if (!time || time->kind != CoreVariant::Kind::Date)
        return E_INVALIDARG;
    return Guarded([&] { return SetPositionBody(time); });
}

HRESULT CHvPlayerCore::SetPositionBody(const CoreVariant* time)
{
    CWorkBook* book = m_host.HasRecording() ? m_host.GetBook() : nullptr;
    if (!book)
        return S_OK;
    m_Err.Clear();
    uint64_t target = 0;
    // A date that is no time at all moves nothing.
    if (!OleDateToFileTime(time->date, &target))
        return Fail(E_INVALIDARG, "9FE4L51S2DB75RX");
    BookClockPos exact, before, after;
    book->ClockTimeToPos(target, &exact, &before, &after, -1);
    HRESULT hr = S_OK;
    double seconds = 0;
    // An exact place is preferred, then the one before, then the one after. The last two still
    // move playback but keep E_INVALIDARG in hr, so the client learns that it did not land on the
    // requested time.
    if (exact.Found) {
        seconds = exact.Seconds;
    } else if (before.Found) {
        seconds = before.Seconds;
        hr = Fail(E_INVALIDARG, "0US6QPTKUP63NR7");
    } else if (after.Found) {
        seconds = after.Seconds;
        hr = Fail(E_INVALIDARG, "QXP8739A7PBWATO");
    } else {
        return Fail(E_INVALIDARG, "OXJQUF66VNJOC7C");
    }
    g_MessErr.Clear();
    bool moved = false;
    {
        CallActive active(*this);
        moved = m_host.GoToPoint(seconds);
    }
    // A failed move or a caught box replaces the E_INVALIDARG of an inexact time as the call's
    // result.
    if (!moved)
        return TakeCaughtOr(E_FAIL, "P83C8YPE0VSIA2E");
    if (const HRESULT caught = TakeCaught("P83C8YPE0VSIA2E"); FAILED(caught))
        return caught;
    Log("HVKCORE: SetPosition<<");
    // S_OK only for an exact place; after a move to a neighbouring one it is still E_INVALIDARG.
    return hr;
}
