// The values of one docket: ten field texts and the notes, their stored labelled text form,
// its parser, and the date form of date fields.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "WinTime.h"

class CHvkDockDef;

// Calendar date as the system's date record holds it.
using HvkSysTime = hvk::platform::SYSTEMTIME;

constexpr int kHvkDockSlots = 10;  // field slots 0-9
constexpr int kHvkDockValues = 11; // slots plus the notes (value 10)
constexpr int kHvkDockNotes = 10;

class CHvkDockVal {
public:
    explicit CHvkDockVal(int kind = 0) : m_nKind(kind) { }

    void Clear();

    // Stored form "Label: value\r\n" per listed value. With a definition its names label the
    // values and empty used fields are listed too (unless filledOnly); without one the
    // default labels of the kind are used. The position arrays receive the byte offsets of each
    // value and each line (-1 for values not listed).
    std::string FormatText(const CHvkDockDef* pDef, bool filledOnly, char lead = 0, int* pValStart = nullptr,
        int* pLineStart = nullptr) const;
    void ParseText(const std::string& text, int kind);
    // The same for a string-table text.
    void ParseText(unsigned strId, int kind);

    std::string GetComment() const { return m_str[kHvkDockNotes]; }
    bool GetDate(int slot, HvkSysTime* pDate) const;
    std::string GetFieldText(int slot, int type) const;

    bool IsEmpty(int slot) const;
    // Empty, out of range, or a stored date equal to today's local date (a default a new
    // docket got, not a value the user gave).
    bool IsEmptyOrToday(int slot) const { return IsEmptyOrToday(slot, LocalDate(std::time(nullptr))); }
    bool IsEmptyOrToday(int slot, const HvkSysTime& today) const;
    void SetText(int slot, const char* text);
    void SetDate(int slot, const HvkSysTime* pDate);
    std::string GetDateText(int slot) const;
    std::string GetPlainText(int slot) const;
    void TrimAll();

    static std::string FormatDate(const HvkSysTime* pDate);
    // "m/d/y*" with a date the calendar has; pDate (may be null) is cleared first.
    static bool ParseDate(const std::string& text, HvkSysTime* pDate);
    // The local calendar date of a moment.
    static HvkSysTime LocalDate(std::time_t t);
    // The date in the user's short date form (LC_TIME of the environment).
    static std::string FormatLocalDate(const HvkSysTime* pDate);
    // Label i (0-10) of the stored form for a docket kind.
    static const char* DefaultLabel(int kind, int i);

    int m_nKind;
    std::string m_str[kHvkDockValues];
    int m_nSealReq = 0;
};

// Where each value (ten fields, the notes at 10) of a docket's stored text starts, and where its
// line starts, as the definition formats it; -1 for values that do not appear. All -1 for an
// empty text or no definition.
void LocateDocketFields(int kind, const CHvkDockDef* pDef, const std::string& text, int valStart[kHvkDockValues],
    int lineStart[kHvkDockValues]);
// The docket field (5 + value index, 15 the notes) that a character position of a docket's
// stored text lies in, and the position's offset in that value (0 when it lies before the
// value, in the label). Kinds other than 0 and 1 leave both unchanged.
void MapDocketTextPos(int kind, const CHvkDockDef* pDef, const std::string& text, int* pField, int* pPos);
