// What a printed listing is made of: the options of the print dialog and of the print format
// dialog, the open recording's bookmark columns and file notes, and the texts with their
// place holders filled in.
#pragma once
#include "CopyTxtBase.h"
#include "ListingPrinter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMainOpt;
class CWorkBook;
class QFont;

// What the print dialog reads of the open recording beside the text choice.
struct PrintTxtSource {
    CopyTxtSource text;
    std::function<CWorkBook*()> book;
    // The recording's file notes as they are copied (empty without a recording).
    std::function<std::string()> fileNotes;
    // The ids selected in the bookmark list.
    std::function<std::vector<uint32_t>()> selectedIds;
};

// "<printtime>" and then "<filename>" put in (so a file name holding "<printtime>" stays).
std::string FillPrintPlaceholders(std::string text, const std::string& printTime, const std::string& fileName);

// The job of the "PrintTxt..." and format options; false when there is nothing to print.
bool BuildListingJob(CMainOpt& opts, CWorkBook* book, const std::string& fileNotes,
    const std::vector<uint32_t>& selected, const std::string& fileName, const std::string& printTime, ListingJob* job);

// The four "PrintMargin..." options. Two opposite margins that take 95 % or more of the
// paper's side (millimetres) are set back to their defaults for the next job; this job still
// prints them (the whole printable area when they leave nothing).
ListingMargins ReadListingMargins(CMainOpt& opts, double paperWidthMm, double paperHeightMm);

// The "PrintLogFont" option as a font (the 60-byte block; the default when unusable).
QFont ReadPrintFont(CMainOpt& opts);
