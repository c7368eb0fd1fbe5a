// The note font of the options ("ViewFontNoteUse", "ViewFontNoteLog") as the note edits take
// it, and the character set their symbols come from.
#pragma once
#include <cstdint>

class CMainOpt;
class QFont;
struct LOGFONT;

// A LOGFONT of the options as a font (its height: pixels of the cell at 96 dots an inch), and
// a chosen font back into one.
QFont QFontFromLogFont(const LOGFONT& lf);
void LogFontFromQFont(const QFont& font, LOGFONT* lf);

// False when no note font is set.
bool GetNoteQFont(CMainOpt& options, QFont* font);
// The note font's character set when it names one other than the Western set; else the set
// of the user's locale.
uint8_t NoteCharset(CMainOpt& options);
