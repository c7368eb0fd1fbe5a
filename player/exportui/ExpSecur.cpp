/*
 * Decides what an export does with sealed segments, apart from the widgets. ExpSecurDefault
 * derives the starting mode from the previous mode and the state of the recording and export.
 * CExpSecurModel then says which modes can be picked and checks a new password before the choice
 * is taken.
 */
#include "ExpSecur.h"

#include "ExpSource.h"
#include "STLHelper.h"

namespace {

// Characters, not bytes, of a UTF-8 text.
size_t CharCount(const std::string& text)
{
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é" adds 1.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

std::string ExpSecurText(int mode)
{
    switch (mode) {
    case ExpSecurKeep: return "Export with sealed segments";
    case ExpSecurNewPass: return "Export with sealed segments and a new password";
    case ExpSecurDelete: return "Export and delete any sealed segments";
    case ExpSecurUnseal: return "Export and unseal any sealed segments";
    case ExpSecurNoSealed: return "Sealed bookmarks do not exist.";
    default: return "File is not password protected.";
    }
}

CExpSecurModel::CExpSecurModel(int m, bool containerCopy, bool unlocked)
    : mode(m < 0 ? ExpSecurNoSealed : m), m_container(containerCopy), m_unlocked(unlocked)
{ }

bool CExpSecurModel::IsEnabled(int choice) const
{
    switch (choice) {
    case ExpSecurKeep:
    case ExpSecurNewPass: return m_unlocked && m_container;
    case ExpSecurDelete: return true;
    case ExpSecurUnseal: return m_unlocked;
    default: return false;
    }
}

bool CExpSecurModel::Check(const std::string& pass, const std::string& confirm, std::string* error) const
{
    if (mode != ExpSecurNewPass)
        return true;
    // The length is tested before the match, so a short password that is also unconfirmed gets the
    // length message.
    if (CharCount(pass) < kMinPassLength) {
        *error = FormatStr("A password cannot contain less than %d characters.", int(kMinPassLength));
        return false;
    }
    if (confirm != pass) {
        *error = "The new Recording password has not been confirmed correctly.";
        return false;
    }
    return true;
}

bool ExpSecurIsProtected(const IExpSource& src)
{
    return src.Version() >= 500 && src.IsProtected();
}

int ExpSecurDefault(int mode, bool isProtected, bool sealedInRange, bool unlocked, bool containerCopy)
{
    if (!isProtected)
        return mode > 0 ? ExpSecurNotProtected : mode;
    if (!sealedInRange)
        return ExpSecurNoSealed;
    if (!unlocked)
        return ExpSecurDelete;
    // A container copy accepts modes 0 to 3; a 4 or -1 left from an earlier export falls back to
    // keep.
    if (containerCopy)
        return mode < ExpSecurKeep || mode > ExpSecurUnseal ? ExpSecurKeep : mode;
    // Without a container copy nothing can stay sealed, so keep (0) and new password (1) turn into
    // delete.
    return mode != ExpSecurDelete && mode != ExpSecurUnseal ? ExpSecurDelete : mode;
}
