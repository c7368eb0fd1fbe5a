// The national-character hot keys of the note edits: a two-stroke key (a prefix such as
// Ctrl+' or Ctrl+Alt+^, then a letter) types an accented character of the note font's
// character set. One constant table, built once; every look-up takes the first match.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CSymbolHotKey {
    uint8_t symbol;  // the character code (128-255) in the code page of the character set
    uint8_t charset; // character set: 0, 162, 163, 186 or 238
    uint16_t prefix; // first stroke: the character, Ctrl in bit 9, Alt in bit 10
    uint8_t letter;  // the second stroke's character
};

constexpr uint16_t kSymbolKeyCtrl = 0x200;
constexpr uint16_t kSymbolKeyAlt = 0x400;

// The 233 entries, grouped by character set (0, 162, 163, 186, 238), each by ascending symbol.
const std::vector<CSymbolHotKey>& SymbolHotKeyTable();

// The symbol of the entry with the character set, prefix and letter; 0 when none.
uint8_t FindSymbolByHotKey(const std::vector<CSymbolHotKey>& table, uint16_t prefix, uint8_t letter, uint8_t charset);
// Whether some entry of the character set starts with the prefix.
bool IsSymbolHotKey(const std::vector<CSymbolHotKey>& table, uint16_t prefix, uint8_t charset);

// The character set of a code page's characters (the note font's, from the system's code
// page for single-byte text).
uint8_t CharsetFromCodePage(unsigned codePage);
// The code page of single-byte note text on this system.
constexpr unsigned kNoteCodePage = 1252;
