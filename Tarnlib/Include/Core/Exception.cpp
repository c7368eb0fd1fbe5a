/*
 * Supplies the fallbacks for exceptions without a message: what() asks the virtual GetErrorMessage
 * and otherwise returns a fixed name.
 */
#include "Exception.h"

bool CException::GetErrorMessage(std::string& out) const
{
    out.clear();
    return false;
}

const char* CException::what() const noexcept
{
    // Building the message may allocate and throw, which must not leave a noexcept function.
    try {
        if (!GetErrorMessage(m_what) || m_what.empty())
            m_what = "CException";
        return m_what.c_str();
    } catch (...) {
        return "CException";
    }
}
