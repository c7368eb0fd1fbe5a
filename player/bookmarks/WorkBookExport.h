// Texts of the bookmark model for exports and copies: the plain text of the clipboard and the
// bookmark history, and the "cue " and "LIST"/"adtl" chunks of WAV exports. User text that goes
// into them has its control characters (other than tab, CR and LF) replaced by blanks, so a
// note cannot break the rows and columns of what reads the text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CWorkBook;

// Flag bits of the export texts.
constexpr uint32_t BOOKTXT_PUBL = 0x01;   // public notes (with docket display forms)
constexpr uint32_t BOOKTXT_PRIV = 0x02;   // private notes
constexpr uint32_t BOOKTXT_EVENTS = 0x04; // recording events, seal and mute marks
constexpr uint32_t BOOKTXT_CLOCK = 0x08;  // clock time (WAV: date and time)
constexpr uint32_t BOOKTXT_DATE = 0x10;   // clock date
constexpr uint32_t BOOKTXT_POS = 0x20;    // time position in the recording
constexpr uint32_t BOOKTXT_SPEAKER = 0x40;

// The text with every control character but tab, CR and LF replaced by a blank.
std::string ExportSafeText(std::string_view text);

// Plain text of the items, one line each. selected: only these ids (null: all).
std::string GetBookText(
    CWorkBook& book, uint32_t flags, bool speakerJoin, bool extras, const std::vector<uint32_t>* selected = nullptr);

// Columns of a printed list, one entry per taken item (same choice and order as the plain
// text); any column may be null. Nothing when all four are null or flags are 0.
void GetPrintColumns(CWorkBook& book, uint32_t flags, bool speakerJoin, std::vector<std::string>* timeCol,
    std::vector<std::string>* clockCol, std::vector<std::string>* textCol, std::vector<std::string>* speakerCol,
    std::vector<int>* colors, const std::vector<uint32_t>* selected = nullptr);

// Name under which an attachment was exported, for the PDF text.
struct PdfExpPrm {
    uint32_t id = 0;
    std::string name;
};
// Flag bits of the PDF text.
constexpr uint32_t PDFTXT_PUBL = 0x01;
constexpr uint32_t PDFTXT_PRIV = 0x02;
constexpr uint32_t PDFTXT_OTHER = 0x04;

// The marked-up text the PDF component lays out: character 2 starts a date heading, 3, 4 and
// 5 a docket, ordinary and attachment row, character 1 separates the columns. User text is
// made safe first, so a note cannot forge the markup.
std::string GetPdfText(CWorkBook& book, uint32_t flags, const std::vector<PdfExpPrm>* names = nullptr);

// "cue " and "LIST"/"adtl" chunks into buffer (null: only the size); the number of bytes, 0
// when no bit but the clock bit is set or the model is empty.
size_t BuildWavCueChunks(CWorkBook& book, uint8_t* buffer, uint32_t flags, const uint32_t* sampleRate);
