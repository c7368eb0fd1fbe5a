// Password protection of the open recording: checking a password and unlocking the sealed
// content. The key block is taken over from the metadata when the recording is opened.
#include "WorkFile.h"

#include <openssl/crypto.h>

bool CWorkFile::IsKeyProtected() const
{
    return key.IsProtected(nVerMajor * 100 + nVerMinor);
}

int CWorkFile::CheckWPassword(const std::string& password)
{
    bPassword = false;
    if (!strPassword.empty())
        OPENSSL_cleanse(strPassword.data(), strPassword.size());
    strPassword.clear();
    book.SetUnlocked(false);
    WorkKeyCheckIn in {};
    in.version = nVerMajor * 100 + nVerMinor;
    in.haveRec = key.HaveRec() != 0;
    in.haveOve = key.HaveOve() != 0;
    in.hasSealMarks = book.HasSealMarks != 0;
    in.hasSealedAttach = book.HasSealedAttach != 0;
    in.online = bOnline;
    if (in.version >= 500 && in.haveRec && in.haveOve)
        in.right = key.Verify(password) == 1;
    int result = WorkKeyCheckResult(in);
    if (in.right)
        SetWPassword(password);
    return result;
}
