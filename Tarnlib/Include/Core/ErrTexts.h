// Texts for error codes of every source (Win32/HRESULT, multimedia, errno, video codec,
// FFmpeg, ALSA) and the diagnostic dumps added to error and log texts. Stateless; any thread.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

class CFileException;
class CMessError;
struct LOGFONT;

// System message of a Win32 code; inserts %1..%99 are filled from args (a null-terminated
// array) when given, else left as written. "Unknown error." for code 0 and unknown codes.
std::string SysErrText(uint32_t code, const char* const* args = nullptr);
// The text the kind-1 lookup chain finds ("SysErr.0x%08X" when no source knows the code).
std::string SysCodeText(uint32_t code);
// DirectShow error text ("Unknown Error: 0x%x" when there is none).
std::string AmErrText(uint32_t hr);
// WinINet error text ("Unknown error." when there is none), ending in '.'.
std::string InetErrText(uint32_t code);
// The server's last response text for code 12003, set per thread by the network layer; or
// the code of the failure that kept the layer from getting it (the text then carries a note).
void InetSetLastResponseInfo(const std::string& text);
void InetSetLastResponseError(uint32_t error);
// Multimedia error text from the string table.
std::string MmErrText(uint32_t mmResult);
// String-table id of a multimedia code (0 when the code has none).
unsigned MmErrStrId(uint32_t mmResult);
// Video-codec result mapped to a system code, then SysErrText.
std::string IcErrText(int icErr);
uint32_t IcErrToSysCode(int icErr);
// Windows Media error text.
std::string WmErrText(uint32_t hr);
// FFmpeg (AVERROR) and ALSA (negative errno) texts.
std::string AvErrText(int averr);
std::string AlsaErrText(int alsaErr);
// The exception's own message ("Unknown error." when empty; "" for null).
std::string ExcMessageText(const std::exception* e);

// Expands %NAME% environment references into out. An undefined name stays as written.
// Failures go to err (or a private object) and return false.
bool ExpandEnvText(const char* text, std::string& out, CMessError* err = nullptr);

// Dump lines.
std::string HKeyText(uint64_t hkey); // "HKEY: HKLM\r\n" or "HKEY: 0x%08llX\r\n"
std::string LogFontText(const LOGFONT* font, int mode);
std::string FileExcText(const CFileException* e);
std::string BinToHexText(const void* data, int64_t len, int mode = 0);
std::string BracketLine(const char* text);

// Names of the predefined registry roots (HKEY values 0x80000000..0x80000060).
const char* RegRootKeyShortName(uint64_t hkey);
