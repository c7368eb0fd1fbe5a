// The insert-symbol hot keys: national characters typed with Ctrl or Alt, alone or as the
// first key of a two-key sequence ("Ctrl+' then e" types é). Symbols are bytes of the note
// font's character set, as the stored notes keep them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Key codes: the key's character, with these bits for held modifiers.
constexpr uint16_t kSymKeyCtrl = 0x200;
constexpr uint16_t kSymKeyAlt = 0x400;

// GDI character set numbers the table is keyed by.
constexpr uint8_t kCharsetAnsi = 0;
constexpr uint8_t kCharsetDefault = 1;
constexpr uint8_t kCharsetSymbol = 2;
constexpr uint8_t kCharsetEastEurope = 238;

struct SymbolKey {
    uint8_t symbol; // byte in the character set
    uint8_t charset;
    uint16_t key;  // key code of the hot key, or of the first key of a sequence
    uint8_t typed; // second key's character; 0 for a one-key hot key
};
using SymbolKeyTable = std::vector<SymbolKey>;

// The program's table: 233 two-key entries, grouped by character set (0, 162, 163, 186, 238)
// and within a set by ascending symbol.
SymbolKeyTable BuildSymbolKeyTable();

// The symbol of the entry with that character set, key code and typed character; 0 when none.
uint8_t FindSymbolByHotKey(const SymbolKeyTable& table, uint16_t key, uint8_t typed, uint8_t charset);
// True when an entry has that key code and character set.
bool IsSymbolHotKey(const SymbolKeyTable& table, uint16_t key, uint8_t charset);

// The character set of a code page (874 -> 222, 1250 -> 238, ..., others 0).
uint8_t CharsetFromCodePage(unsigned codePage);
// The code page of a character set; 0 for the symbol set and unknown sets.
unsigned CodePageOfCharset(uint8_t charset);
// The UTF-8 text of a symbol byte in its character set: through the set's code page, the
// symbol set to U+F000 + byte. Empty when the byte has no character.
std::string SymbolToUtf8(uint8_t symbol, uint8_t charset);

// The text of a key code: "Ctrl+" and "Alt+" for its modifiers, then its character ("Ctrl+'").
std::string SymbolKeyText(uint16_t key);
// The keys that type a symbol in a character set ("Ctrl+', A"); empty when none does.
std::string SymbolHotKeyText(const SymbolKeyTable& table, uint8_t symbol, uint8_t charset);

// The Windows code page that stands for the character set of a locale name ("pl_PL.UTF-8"):
// 1250 for Central European languages, 1251 Cyrillic, 1253 Greek, 1254 Turkish, ..., 1252 for
// any other. Text stays UTF-8; only the symbol tables and hot keys follow this set.
unsigned CodePageOfLocale(const std::string& locale);
// The code page of the user's locale (LC_ALL, LC_CTYPE, LANG in that order).
unsigned UserCodePage();
