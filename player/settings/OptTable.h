// The player's option vocabulary: one row per option with its type, default, valid values,
// annotation texts and the few rules that are more than a range. CMainOpt answers every
// validity, default and annotation question from this table.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class OptType : uint8_t {
    Int,         // one signed 32-bit number
    Bool,        // one number read as 0 or 1
    Text,        // one text
    Double,      // a number kept as text with two decimals
    IntArray,    // a list of 32-bit numbers of any length
    IntArrayFix, // a list read with a count the caller knows
    Bytes,       // one byte block
    TextList,    // a list of texts
};

// How a stored value is checked; a refused value reads as the default.
enum class OptCheck : uint8_t {
    None,        // every value of the right kind
    Range,       // lo..hi, both ends included
    ZeroOrRange, // 0, or lo..hi
    OneOf,       // one of the values of the row's value texts
    CddaMax,     // at least lo and not above the current "ExpCDDALimitMax"
    FalseWhile,  // true is refused while the option named by `other` reads true
    DevName,     // "(system default)" or a present output device
    ArrayShape,  // entry count in minCount..maxCount; each entry lo..hi unless lo > hi
    FontBlock,   // exactly 60 bytes holding a usable LOGFONTA
    ExactBytes,  // exactly minCount bytes
};

// Defaults that are more than the row's literal value.
enum class OptDefault : uint8_t {
    Plain,           // num, text or list of the row
    BookTextMask,    // bookmark fields for copying and printing, from the bookmark window's options
    DocumentsFolder, // the user's documents folder
    DebugFile,       // debug file path with the row's text as tag prefix
    FontCourier,     // LOGFONTA of "Courier New", height -13, weight 400
    FontGui,         // LOGFONTA of the default GUI font
    Fill,            // fillCount entries of the value fillValue
};

// Adjustments a getter makes to the stored or default value.
enum class OptAdjust : uint8_t {
    None,
    TrailBackslash, // folder texts end with a path separator
    Trim,           // white space removed at both ends
    DevMatch,       // replaced by the matching present device's identity, empty without one
    ExpWavBM,       // bits 0-1 cleared unless "ExpWavNotesEnab"; bits 2 and 3 always set
    SetBit4,        // bit 2 (value 4) always set
    AndNotesEnab,   // true only while "ExpWavNotesEnab" reads true
};

enum OptFlags : uint16_t {
    kOptHistory = 1,   // a history option: per-user while the common store is read-only
    kOptNumbered = 2,  // a family of ten names: the row's name followed by 00 to 09
    kOptBitSet = 4,    // annotated in dumps as binary digits ("all" for a negative value)
    kOptFixMinus1 = 8, // read with a fixed count, every entry defaults to -1
    kOptSecret = 16,   // never shown in dumps or logs
};

struct OptValueText {
    int32_t value;
    const char* text;
};

struct OptDef {
    const char* name = "";
    OptType type = OptType::Int;
    double num = 0;        // default of Int, Bool and Double rows
    const char* text = ""; // default of Text rows; tag of DebugFile defaults
    OptCheck check = OptCheck::None;
    double lo = 0, hi = 0; // bounds of Range, ZeroOrRange, CddaMax, ArrayShape entries
    int minCount = 0, maxCount = 0;
    const char* other = ""; // the option FalseWhile looks at
    OptDefault def = OptDefault::Plain;
    std::span<const int32_t> list; // default entries of IntArray rows
    int32_t fillValue = 0;
    int fillCount = 0;
    OptAdjust adjust = OptAdjust::None;
    std::span<const OptValueText> texts; // value texts for dumps
    uint16_t flags = 0;

    // Builders, so that a table row reads like the option's description.
    constexpr OptDef Range(double l, double h) const
    {
        OptDef d = *this;
        d.check = OptCheck::Range;
        d.lo = l;
        d.hi = h;
        return d;
    }
    constexpr OptDef Min(double l) const { return Range(l, 2147483647.0); }
    constexpr OptDef ZeroOrRange(double l, double h) const
    {
        OptDef d = Range(l, h);
        d.check = OptCheck::ZeroOrRange;
        return d;
    }
    constexpr OptDef Hist() const
    {
        OptDef d = *this;
        d.flags |= kOptHistory;
        return d;
    }
    constexpr OptDef Numbered() const
    {
        OptDef d = *this;
        d.flags |= kOptNumbered;
        return d;
    }
    constexpr OptDef BitSet() const
    {
        OptDef d = *this;
        d.flags |= kOptBitSet;
        return d;
    }
    constexpr OptDef FixMinus1() const
    {
        OptDef d = *this;
        d.flags |= kOptFixMinus1;
        return d;
    }
    constexpr OptDef Secret() const
    {
        OptDef d = *this;
        d.flags |= kOptSecret;
        return d;
    }
    constexpr OptDef Texts(std::span<const OptValueText> t) const
    {
        OptDef d = *this;
        d.texts = t;
        return d;
    }
    constexpr OptDef OneOf(std::span<const OptValueText> t) const
    {
        OptDef d = Texts(t);
        d.check = OptCheck::OneOf;
        return d;
    }
    constexpr OptDef FalseWhile(const char* o) const
    {
        OptDef d = *this;
        d.check = OptCheck::FalseWhile;
        d.other = o;
        return d;
    }
    constexpr OptDef Check(OptCheck c) const
    {
        OptDef d = *this;
        d.check = c;
        return d;
    }
    constexpr OptDef Shape(int mn, int mx, double l = 1, double h = 0) const
    {
        OptDef d = *this;
        d.check = OptCheck::ArrayShape;
        d.minCount = mn;
        d.maxCount = mx;
        d.lo = l;
        d.hi = h;
        return d;
    }
    constexpr OptDef ExactBytes(int n) const
    {
        OptDef d = *this;
        d.check = OptCheck::ExactBytes;
        d.minCount = n;
        return d;
    }
    constexpr OptDef Default(OptDefault k, const char* t = "") const
    {
        OptDef d = *this;
        d.def = k;
        d.text = t;
        return d;
    }
    constexpr OptDef List(std::span<const int32_t> l) const
    {
        OptDef d = *this;
        d.list = l;
        return d;
    }
    constexpr OptDef Fill(int32_t v, int n) const
    {
        OptDef d = *this;
        d.def = OptDefault::Fill;
        d.fillValue = v;
        d.fillCount = n;
        return d;
    }
    constexpr OptDef Adjust(OptAdjust a) const
    {
        OptDef d = *this;
        d.adjust = a;
        return d;
    }

    bool IsHistory() const { return flags & kOptHistory; }
    bool IsSecret() const { return flags & kOptSecret; }
};

// Every row of the table, in table order (a numbered family is one row).
std::span<const OptDef> AllOptDefs();

// The row of an option, names compared without regard to letter case; a name of a numbered
// family ("DocketHist03") finds the family's row. Null for a name that is no option.
const OptDef* FindOptDef(std::string_view name);

// The names a row stands for: its name, or the ten names of a numbered family.
std::vector<std::string> OptDefNames(const OptDef& def);

// True for options whose values must never appear in dumps or logs (saved passwords).
bool IsSecretOptName(std::string_view name);

// The value text of a row for a number; null when the row has none for it.
const char* OptValueTextOf(const OptDef& def, int32_t value);

// Name of the output device that stands for "use the system's default device".
inline constexpr const char* kSystemDefaultDevice = "(system default)";
