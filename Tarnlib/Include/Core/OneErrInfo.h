// One error record: description, chain of error-site codes, texts and time. Used alone by the
// recording-format, file and network code, and thrown by pointer by the file classes (the
// catcher folds it into its error object and deletes it). No lock: a record belongs to one
// thread at a time.
#pragma once
#include "ErrDescr.h"
#include <cstdint>
#include <string>

class CReleaseModeDebug;

class COneErrInfo {
public:
    explicit COneErrInfo(CReleaseModeDebug* channel = nullptr);

    void Clear();
    void ClearText() { m_text.clear(); }

    // Records an error (kind 1 for a non-zero code, else 255); an empty text takes the
    // description's system text. Logs the record.
    void SetError(const char* pointChain, int code, const char* text, const char* textExt);
    // For a description already filled in m_descr.
    void SetErrorFromDescr(const char* pointChain, const char* text, const char* textExt);
    void SetFromDescr(const char* pointChain, const ErPr_ERR_DESCR* descr, const char* text, const char* textExt);
    // Kind 255 and the code; nothing else.
    void SetCode(int code);
    // Puts the site code in front of the chain.
    void AddPoint(const char* site);
    // Appends a line to the extended text.
    void AddTextExt(const char* text);
    // Copies everything but the channel; logs the other's text unless it was logged.
    void CopyFrom(const COneErrInfo& other);

    bool IsError() const { return !m_point.empty(); }
    bool IsOwnError() const { return IsError() && m_descr.kind == ERPR_KIND_OWN; }
    bool IsSame(const COneErrInfo& other) const;
    uint32_t GetCode() const { return m_descr.code; }
    std::string GetErrText() const { return m_text; }
    // "Point: ...\r\nText: ...\r\nCode: ...\r\nTime: ..." (+ "\r\nExt : ..."); empty without error.
    std::string GetText() const;

    void ProtLine(const char* text);
    // Writes "<prefix> <full text>" through channel (null: the record's own) and sets
    // logged; the silent sink is skipped without setting logged.
    void ProtError(CReleaseModeDebug* channel, const char* prefix);
    void ProtErrorOnce(CReleaseModeDebug* channel, const char* prefix);
    void Prot(const char* text);

    [[noreturn]] static void ThrowFromDescr(CReleaseModeDebug* channel, const char* pointChain,
        const ErPr_ERR_DESCR* descr, const char* text, const char* textExt);

    CReleaseModeDebug* GetChannel() const { return m_channel; }
    void SetChannel(CReleaseModeDebug* channel) { m_channel = channel; }

    ErPr_ERR_DESCR m_descr;
    std::string m_point;   // site codes joined by ':', newest first
    std::string m_text;    // message for the user
    std::string m_textExt; // technical detail, lines ending in CR LF
    uint64_t m_time = 0;   // FILETIME (100 ns since 1601), UTC
    bool m_logged = false;

private:
    CReleaseModeDebug* m_channel; // not owned
};

// Now as a FILETIME (100 ns units since 1601-01-01 UTC).
uint64_t FileTimeNow();
// "%04i.%02i.%02i %02i:%02i:%02i (GMT+h:mm)" of a FILETIME in local time.
std::string FileTimeLocalText(uint64_t fileTime);
