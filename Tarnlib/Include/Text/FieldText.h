// Field text: the compact parenthesised name=value form into which the web access server's
// JSON answers are turned, and the typed field table that one parse fills.
//
//   (Name=value,Rec=(a=1,b=x),List=(1,2,3))
//
// A table is a flat array of TXTFIELD_DESCR entries that the caller owns: a record is an 'A'
// entry whose count covers itself, its fields and the closing 'B' entry; nested records are
// written inline; an array 'C' is followed by its element template when the elements are
// records. ParseTxtFields fills the entries and allocates texts, bytes and element tables
// that the entries then own until ResetTxtFields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Kind letters of the table entries.
constexpr char TXTF_RECORD = 'A';
constexpr char TXTF_END = 'B';
constexpr char TXTF_ARRAY = 'C';
constexpr char TXTF_INT32 = 'D';
constexpr char TXTF_INT64 = 'E';
constexpr char TXTF_FLOAT = 'F';
constexpr char TXTF_DOUBLE = 'G';
constexpr char TXTF_TEXT = 'H';  // with escapes
constexpr char TXTF_PLAIN = 'I'; // taken as it stands
constexpr char TXTF_BINARY = 'J';

// Flag bits of an entry.
constexpr uint8_t TXTF_OWNED = 0x01;  // the value points to storage the entry owns
constexpr uint8_t TXTF_GIVEN = 0x02;  // a value was given
constexpr uint8_t TXTF_REPEAT = 0x04; // record: consecutive records of this name form a group

struct TXTFIELD_DESCR {
    char kind = TXTF_END;
    uint8_t flags = 0;
    char elemKind = 0;          // arrays: kind letter of the elements
    const char* name = nullptr; // not owned
    union Value {
        int32_t i32;
        int64_t i64;
        float f;
        double d;
        char* text;            // H, I: NUL-terminated
        uint8_t* bytes;        // J
        TXTFIELD_DESCR* elems; // C: one record of the elements
    } value {};
    // A: entries of the record from its own entry to its end entry; H, I: buffer size with
    // the terminator; J: number of bytes; C: capacity of the element table in entries.
    uint64_t count = 0;

    bool Given() const { return (flags & TXTF_GIVEN) != 0; }

    // Table builders.
    static TXTFIELD_DESCR Record(const char* name, uint32_t entries, uint8_t flags = 0);
    static TXTFIELD_DESCR End();
    static TXTFIELD_DESCR Field(char kind, const char* name);
    static TXTFIELD_DESCR Array(const char* name, char elemKind);
};
static_assert(sizeof(TXTFIELD_DESCR::Value) == 8);

// Parses one field text into the table (its top 'A' entry). length -1: up to the NUL.
// Returns the number of characters consumed, leading and trailing whitespace included, or -1
// on a syntax error (entries filled before it keep what they own: reset the table anyway).
// Throws std::bad_alloc when a buffer cannot be allocated.
int64_t ParseTxtFields(TXTFIELD_DESCR* table, const char* text, int64_t length = -1);

// Frees everything the table's entries own and clears their value-given flags; scalar
// values stay in place.
void ResetTxtFields(TXTFIELD_DESCR* table);

// Owner of a table that resets it when it goes, so no parse result leaks.
class CTxtFieldTable {
public:
    CTxtFieldTable() = default;
    explicit CTxtFieldTable(std::vector<TXTFIELD_DESCR> entries) : m_entries(std::move(entries)) { }
    ~CTxtFieldTable() { Reset(); }
    CTxtFieldTable(const CTxtFieldTable&) = delete;
    CTxtFieldTable& operator=(const CTxtFieldTable&) = delete;

    int64_t Parse(const char* text, int64_t length = -1)
    {
        return m_entries.empty() ? -1 : ParseTxtFields(m_entries.data(), text, length);
    }
    void Reset()
    {
        if (!m_entries.empty())
            ResetTxtFields(m_entries.data());
    }
    TXTFIELD_DESCR& operator[](size_t i) { return m_entries[i]; }
    const TXTFIELD_DESCR& operator[](size_t i) const { return m_entries[i]; }
    TXTFIELD_DESCR* data() { return m_entries.data(); }
    size_t size() const { return m_entries.size(); }

private:
    std::vector<TXTFIELD_DESCR> m_entries;
};
