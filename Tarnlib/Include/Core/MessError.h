// The error object. A function that fails records the failure, with the code of its place,
// into the object it was given and returns false; each caller on the way out adds its own
// place (AddPoint); at the top the error is shown, logged or turned into a status.
//
// Every operation runs under the object's own recursive lock, so g_MessErr may be shared by
// all threads. Its switches (keep-first, ignore, no-log) affect every thread using the object;
// code that needs quiet or keep-first behaviour for its own sequence records into a private
// object (CMessError local(CMessError::Switches{...}) or CErrTarget) and passes the outcome
// on with SetFrom, so no other thread's error is dropped.
#pragma once
#include "OneErrInfo.h"
#include "TextOrId.h"
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

class CReleaseModeDebug;
class CFileException;

// Where error objects write their log entries: the application's debug log.
class IDebugLogTarget {
public:
    virtual ~IDebugLogTarget() = default;
    // False while the log is not set up (nothing is then written).
    virtual bool IsLogSetUp() const = 0;
    // Writes one text; returns a Win32 code, 0 when written.
    virtual uint32_t WriteLog(const std::string& text, bool stamp, bool deferred) = 0;
};

// The record and its caption.
struct CMessErrData {
    COneErrInfo info;
    std::string caption; // the error box's title; empty: the application's default
};

// What passes an error from one object to another.
struct CMessErrSnapshot {
    CMessErrData data;
    uint32_t msgType = 0;
};

class CMessError {
public:
    struct Switches {
        bool keepFirst = false;
        bool ignore = false;
        bool noProt = false;
    };

    explicit CMessError(int noProt = 0);
    explicit CMessError(Switches sw);
    ~CMessError();
    CMessError(const CMessError&) = delete;
    CMessError& operator=(const CMessError&) = delete;

    // Records an error: an empty text with a non-zero code takes the system text of the code.
    // With keep-first on and an error recorded, the new error is only logged.
    void SetError(const char* site, uint32_t code, const CTextOrId& text = {}, const CTextOrId& textExt = {},
        uint32_t msgType = 0, const CTextOrId& caption = {});
    // A file exception (nothing for null): its OS code, texts and "FE:" dump lines.
    void SetFileError(const char* site, const CFileException* e, const CTextOrId& text = {},
        const CTextOrId& textExt = {}, uint32_t msgType = 0, const CTextOrId& caption = {});
    // A filled description (nothing for null).
    void SetFromDescr(const char* site, const ErPr_ERR_DESCR* d, const CTextOrId& text = {},
        const CTextOrId& textExt = {}, uint32_t msgType = 0, const CTextOrId& caption = {});
    // Takes over a record, usually a caught one (nothing for null or while ignoring).
    void SetFromOneErr(const char* site, const COneErrInfo* r, uint32_t msgType = 0, const CTextOrId& caption = {});
    // Takes over the other's error when it has one and is another object, without a second
    // log block.
    void SetFrom(CMessError& other);
    void SetFrom(CMessError* other);
    // Takes over record, box type and caption and logs the information block.
    void SetFromData(const CMessErrSnapshot& s);
    // Copies record, box type and caption out and marks the own record logged.
    void CopyTo(CMessErrSnapshot& s);

    // Inside a catch block: folds the exception in flight (COneErrInfo*, ErPr_ERR_DESCR*,
    // ErPr_RARE_ERR_EXC, CException*, std::exception) into this object with the site code,
    // freeing thrown pointers. Returns false (nothing recorded) for other exceptions.
    bool SetFromException(const char* site, std::exception_ptr e = std::current_exception());

    void AddPoint(const char* site);
    void AddTextExt(const CTextOrId& text);
    void SetCode(uint32_t code);
    void SetText(const std::string& text);
    // Puts LoadStr(strId, arg) in front of the current text, separated by a blank and
    // min(blankLines, 10) CR LF pairs.
    void PrefixText(unsigned strId, int blankLines, const CTextOrId& arg = {});
    void SetMsgType(uint32_t msgType);
    void Clear();

    bool IsError() const;
    uint32_t GetCode() const;
    uint32_t GetKind() const;
    std::string GetPoint() const;
    std::string GetText() const;
    std::string GetTextExt() const;
    uint32_t GetMsgType() const;
    std::string GetCaption() const;
    uint32_t GetKeepFirst() const;
    uint32_t GetIgnore() const;
    uint32_t GetNoProt() const;
    COneErrInfo GetInfo() const;

    // "[ERRORINFO>> ]Point: %s\r\nCode: %d (0x%X) %s[\r\nTime: ...][\r\nExt : %s]"; empty
    // without error.
    std::string FormatInfo(bool withPrefix, bool withTime) const;
    std::string GetInfoText() const { return FormatInfo(true, false); }
    bool IsSameError(CMessError& other);

    // Each setter saves the switch's value (one slot) and sets it; the restorer puts it back.
    void SetIgnore(int on);
    void SetKeepFirst(int on);
    void SetNoProt(int on);
    void RestoreIgnore();
    void RestoreKeepFirst();
    void RestoreNoProt();

    // Writes the text (CR LF added) to the debug log unless no-log is on, the log is not set
    // up or the text is empty. Returns the log's code (0 also when nothing was written).
    uint32_t Prot(const std::string& text, bool stamp = true, bool deferred = false) const;
    // Prot("ERRORINFO>> " + text, stamped, not deferred).
    void ProtInfo(const std::string& text) const;

    // Sets the process-wide debug log and default log channel (either may be null, e.g. at
    // exit) and this object's record channel.
    void SetProt(IDebugLogTarget* log, CReleaseModeDebug* channel);
    static IDebugLogTarget* GetProtLog();
    static CReleaseModeDebug* GetDefaultChannel();

    // "WFMT: [tag name][details]\r\n" and a hex dump of a packed wave format (18 + cbSize
    // bytes, 18 for PCM); "WFMT: []\r\n" for null.
    static std::string WfmtText(const uint8_t* packedWfx, size_t len);

    // The application-wide object (see g_MessErr).
    static CMessError& App();

private:
    void SetErrorLocked(const char* site, uint32_t code, const std::string& text, const std::string& textExt,
        uint32_t msgType, const std::string& caption);
    std::string FormatInfoLocked(bool withPrefix, bool withTime) const;

    mutable std::recursive_mutex m_lock;
    CMessErrData m_data;
    uint32_t m_msgType = 0;
    uint32_t m_keepFirst = 0, m_keepFirstSaved = 0;
    uint32_t m_ignore = 0, m_ignoreSaved = 0;
    uint32_t m_noProt = 0, m_noProtSaved = 0;
};

// The application-wide error object, built on first use (so before any static object that
// records into it) and destroyed after them.
#define g_MessErr (::CMessError::App())

// The error object a function records into: the caller's, else a private one, so that a
// function never needs g_MessErr's shared switches.
class CErrTarget {
public:
    explicit CErrTarget(CMessError* given, int noProt = 0) : m_p(given)
    {
        if (!m_p) {
            m_own = std::make_unique<CMessError>(noProt);
            m_p = m_own.get();
        }
    }
    CMessError* operator->() const { return m_p; }
    CMessError& operator*() const { return *m_p; }
    CMessError* get() const { return m_p; }
    bool IsPrivate() const { return m_own != nullptr; }

private:
    CMessError* m_p;
    std::unique_ptr<CMessError> m_own;
};
