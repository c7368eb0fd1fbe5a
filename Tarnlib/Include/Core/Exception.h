// Base of the program's own exception classes (file exceptions, the window toolkit's
// C_Exception). Thrown and caught by pointer where the system does so; the catcher deletes.
#pragma once
#include <exception>
#include <string>

class CException : public std::exception {
public:
    ~CException() override = default;
    // The exception's message for the user; false when it has none.
    virtual bool GetErrorMessage(std::string& out) const;
    const char* what() const noexcept override;
    // Deletes an exception made with new (the pointer-throwing convention).
    void Delete() { delete this; }

private:
    mutable std::string m_what;
};
