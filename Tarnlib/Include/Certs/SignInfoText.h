// The certificate-store block of the system trace: the personal, intermediate, root and
// software-publisher stores of the user and of the machine, then the system's trust bundle
// that the machine's root store takes in.
#pragma once
#include <string>

// "Sign info (begin) ===============\r\n\r\n" ... "Sign info (end) =================\r\n".
std::string GetSignInfoText();
// "Trust bundle: <file>, <n> certificates\r\n" (0 when it cannot be read).
std::string TrustBundleLine();
