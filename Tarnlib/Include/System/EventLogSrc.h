// The program's source in the system event log (syslog here, under the product's name).
#pragma once
#include <cstdint>
#include <string>

// Event identifiers: the top two bits are the severity.
constexpr uint32_t EVT_ID_SUCCESS = 0x00000004;
constexpr uint32_t EVT_ID_INFORMATION = 0x40000001;
constexpr uint32_t EVT_ID_WARNING = 0x80000003;
constexpr uint32_t EVT_ID_ERROR = 0xC0000002;

class CEventLogSrc {
public:
    static constexpr size_t kMaxRecordText = 31839;

    CEventLogSrc() = default;
    ~CEventLogSrc();
    CEventLogSrc(const CEventLogSrc&) = delete;
    CEventLogSrc& operator=(const CEventLogSrc&) = delete;

    // True when the holder has a source; a second call keeps the first name.
    bool Register(const std::string& name);
    // Writes "[%X] %s" (process id, text), cut to 31839 characters; non-zero when written.
    int Report(uint32_t eventId, const std::string& text);
    bool IsRegistered() const { return m_registered; }
    // The record text Report writes (exposed for the cut rule).
    static std::string RecordText(const std::string& text);

private:
    bool m_registered = false;
};
