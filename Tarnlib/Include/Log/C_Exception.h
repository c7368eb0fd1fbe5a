// The exception thrown by pointer through window procedures and thread bodies: a code, a
// message and the trace of the catch points it passed. The catcher records code, text and
// trace and deletes it (Delete).
#pragma once
#include "Exception.h"
#include "TextOrId.h"

#include <cstdint>
#include <string>

class C_Exception : public CException {
public:
    // Dynamic creation: empty message and trace, code 0.
    C_Exception() = default;
    C_Exception(int32_t code, const char* text, const char* trace);
    C_Exception(int32_t code, const std::string& text, const std::string& trace);

    static C_Exception* CreateObject() { return new C_Exception(); }

    // Appends "catch point: ", the text and CR LF to the trace.
    void AddCatchPoint(const CTextOrId& point);
    int32_t GetCode() const { return m_code; }
    std::string GetText() const { return m_text; }
    std::string GetTrace() const { return m_trace; }
    bool GetErrorMessage(std::string& out) const override;

private:
    int32_t m_code = 0;
    std::string m_text;
    std::string m_trace;
};
