// Options used through operations rather than getters alone: the folders of the file dialogs
// and of temporary files, the positions at which recordings were last left, the note font,
// the saved recording password and the signing certificate chosen by the user.
#pragma once
#include "LogFont.h"

#include <cstdint>
#include <string>

class CMainOpt;
class CCertCtx;

// Folder the file dialogs open first ("FoldDefThis" or "FoldLastUse"), with its separator;
// empty when it does not fit 260 characters.
std::string GetDefaultFolder(CMainOpt& opts);
// Folder for temporary files; a chosen folder that no longer exists falls back for good to
// the system's (and "FoldTempType" becomes 0 in the active profile).
std::string GetTempFolder(CMainOpt& opts);

// Remembered position of a file (0 when none); names compare without case.
int32_t GetLastPos(CMainOpt& opts, const std::string& fileName);
// Puts the file's entry at the front of "PlayLastPosLst", at most "PlayLastPosCntMax" kept.
void SetLastPos(CMainOpt& opts, int32_t position, const std::string& fileName);

// True with the note windows' own font when "ViewFontNoteUse" is on; font untouched otherwise.
bool GetNoteFont(CMainOpt& opts, LOGFONT& font);

// A key text of the data cipher kept as a machine setting under the product key: its value,
// else the standard one. Every program that shares an enciphered option uses the same text.
std::string GetMachineKeyText(const char* name, const char* standard);
// The key text of the saved password: the machine setting "SecurPassKey".
std::string GetSecurPassKeyText();
// Stores "SecurEnab" and the enciphered password (removed when off or empty). The plain text
// goes nowhere else: not to the log, not to the dumps, not to a transfer file.
void SetSecurPass(CMainOpt& opts, bool enable, const std::string& password);
// The plain password of the stored option (empty when "SecurEnab" is off or none is stored).
std::string ReadSecurPass(CMainOpt& opts);

// Signing certificate kept as encoded bytes in a binary option.
void GetOptBlob(CMainOpt& opts, const char* name, CCertCtx& cert);
void SetOptBlob(CMainOpt& opts, const char* name, const CCertCtx& cert);
