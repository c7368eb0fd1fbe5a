// What a search reads of a recording, as bytes the search index keeps in the recording's row:
// the version, wave fields and audio length, the docket definition, the notes and every item
// (without the cut states of redactions, which no search looks at), and whether the file held
// its items in the model's order already. The light reader loads its models from these bytes
// as it does from the file, so a search that trusts an unchanged row answers as one that opens
// the recording. Reading refuses bytes of an unknown layout or cut short: a damaged row only
// sends the search to the file itself. Rows of the first layout (without the order) are read
// as ever, their items sorted.
#pragma once
#include "HvkBook.h"
#include "HvkChunk.h"
#include "HvkDock.h"
#include "HvkFNote.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SearchImage {
    uint32_t version = 0;
    HvkWaveFields wave;
    uint64_t dataLen = 0;
    // The sort of the items read from the file moved none: the reader need not sort them. The
    // order depends on no text, so the items of the image sort alike.
    bool itemsInOrder = false;
    CHvkDock dock;
    structHvkFNote notes;
    CHvkBook book;
};

std::string WriteSearchImage(const SearchImage& image);
// The same with these marks in place of the image's own (which are not written), each without
// its texts where textsShown(index) says no (textsShown null: every mark with its texts).
std::string WriteSearchImage(
    const SearchImage& image, const std::vector<CHvkBookMark>& marks, const std::function<bool(size_t)>& textsShown);
// Reads the image into out in place: its lists keep their room from one image to the next, so
// out is to be filled by this function alone (the marks' cut states, which no image holds, stay
// empty). False for bytes of another layout or cut short, out then half filled.
bool ReadSearchImage(std::string_view bytes, SearchImage* out);
