/*
 * Carries a code, a message and a growing trace; a null text or trace passed as a C string becomes
 * an empty string.
 */
#include "C_Exception.h"

C_Exception::C_Exception(int32_t code, const char* text, const char* trace)
    : m_code(code), m_text(text ? text : ""), m_trace(trace ? trace : "")
{ }

C_Exception::C_Exception(int32_t code, const std::string& text, const std::string& trace)
    : m_code(code), m_text(text), m_trace(trace)
{ }

void C_Exception::AddCatchPoint(const CTextOrId& point)
{
    m_trace += "catch point: ";
    m_trace += point.Resolve();
    m_trace += "\r\n";
}

bool C_Exception::GetErrorMessage(std::string& out) const
{
    // out is overwritten even when the message is empty and the result is false.
    out = m_text;
    return !m_text.empty();
}
