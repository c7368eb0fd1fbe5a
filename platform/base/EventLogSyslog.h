// The system event log is syslog here: one identity per process (the product name), records
// of four severities. Tests can capture the records instead of sending them.
#pragma once
#include <functional>
#include <string>

namespace hvk::platform {

enum class EventSeverity { Success, Information, Warning, Error };

// Opens the log under the identity; returns false for an empty identity.
bool EventLogOpen(const std::string& ident);

// Writes one record (the text is sent as it stands, never as a format). False when the log
// was not opened.
bool EventLogWrite(EventSeverity severity, const std::string& text);

void EventLogClose();

// Replaces sending by a call of the hook (null restores syslog). For tests.
using EventLogHook = std::function<void(const std::string& ident, EventSeverity, const std::string& text)>;
void SetEventLogHook(EventLogHook hook);

} // namespace hvk::platform
