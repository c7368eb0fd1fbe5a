// What becomes of sealed segments in an export's range, its texts, and the rules of the
// "Change Security" dialog without its widgets.
#pragma once
#include <cstdint>
#include <string>

enum ExpSecurMode : int32_t {
    ExpSecurNotProtected = -1,
    ExpSecurKeep = 0,
    ExpSecurNewPass = 1,
    ExpSecurDelete = 2,
    ExpSecurUnseal = 3,
    ExpSecurNoSealed = 4,
};

class IExpSource;

// The recording's sealed parts are protected: version 5.00 and later with a password.
bool ExpSecurIsProtected(const IExpSource& src);
// The choice an export starts with, from the one before: "not protected" for an open recording,
// nothing to do without sealed parts in the range, delete when the recording is locked; an
// unlocked one keeps the user's choice (keep, new password, delete or unseal for a container
// copy, delete or unseal otherwise).
int ExpSecurDefault(int mode, bool isProtected, bool sealedInRange, bool unlocked, bool containerCopy);

// The text of an export dialog's "Security:" box.
std::string ExpSecurText(int mode);

class CExpSecurModel {
public:
    static constexpr size_t kMinPassLength = 6;

    // mode: the export dialog's, ExpSecurNoSealed when it is negative.
    CExpSecurModel(int mode, bool containerCopy, bool unlocked);

    int mode;
    // Which choices can be made: keep and keep with a new password only for a container copy
    // of an unlocked recording, unseal only when unlocked, delete always.
    bool IsEnabled(int choice) const;
    bool PassEnabled() const { return mode == ExpSecurNewPass; }
    bool ContainerCopy() const { return m_container; }
    // OK's check of the new password: true to close; otherwise the error text.
    bool Check(const std::string& pass, const std::string& confirm, std::string* error) const;

private:
    bool m_container;
    bool m_unlocked;
};
