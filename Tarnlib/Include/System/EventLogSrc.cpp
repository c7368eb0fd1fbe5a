/*
 * Sends program messages to the system event log under a registered name. Registration must
 * succeed before a report can be written, and the holder that registered closes the log when it is
 * destroyed.
 */
#include "EventLogSrc.h"

#include "ErrTexts.h"
#include "EventLogSyslog.h"
#include "MessError.h"
#include "STLHelper.h"
#include "Win32Error.h"

#include <unistd.h>

using hvk::platform::EventSeverity;

CEventLogSrc::~CEventLogSrc()
{
    if (m_registered)
        hvk::platform::EventLogClose();
}

bool CEventLogSrc::Register(const std::string& name)
{
    if (m_registered)
        return true;
    if (!hvk::platform::EventLogOpen(name)) {
        CMessError local;
        local.SetError("EVL4RG8T2NQ6XKZ", hvk::platform::kErrInvalidParameter, {}, BracketLine(name.c_str()));
        return false;
    }
    m_registered = true;
    return true;
}

std::string CEventLogSrc::RecordText(const std::string& text)
{
    std::string rec = FormatStr("[%X] ", static_cast<unsigned>(getpid())) + text;
    // The limit counts bytes and includes the process id prefix, so an overlong text loses its
    // end.
    if (rec.size() > kMaxRecordText)
        rec.resize(kMaxRecordText);
    return rec;
}

int CEventLogSrc::Report(uint32_t eventId, const std::string& text)
{
    static constexpr EventSeverity kTypes[4]
        = {EventSeverity::Success, EventSeverity::Information, EventSeverity::Warning, EventSeverity::Error};
    const std::string rec = RecordText(text);
    // Shifting a 32-bit id by 30 leaves 0 to 3, which always fits the table: 0x80000003 gives 2, a
    // warning.
    if (!m_registered || !hvk::platform::EventLogWrite(kTypes[eventId >> 30], rec)) {
        CMessError local;
        local.SetError("EVR7PT3MZ9KD2WQ", hvk::platform::kErrInvalidHandle, {}, BracketLine(text.c_str()));
        return 0;
    }
    return 1;
}
