// Field text from the web access server's answers: the parser of field text over a table of
// every kind, and JSON turned into field text. Checks what callers rely on: the parser never
// reads past the length, reports at most the length, and a reset leaves nothing owned; the
// field text of any JSON object is well-formed (an empty table skips it whole).
#include "FieldText.h"
#include "RapidJsonHelper.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using E = TXTFIELD_DESCR;

std::vector<E> EveryKindTable()
{
    return {E::Record("T", 19), E::Field(TXTF_INT32, "d"), E::Field(TXTF_INT64, "e"), E::Field(TXTF_FLOAT, "f"),
        E::Field(TXTF_DOUBLE, "g"), E::Field(TXTF_TEXT, "h"), E::Field(TXTF_PLAIN, "i"), E::Field(TXTF_BINARY, "j"),
        E::Field(TXTF_TEXT, "l"), E::Field(TXTF_TEXT, "l"), E::Array("a", TXTF_INT32), E::Array("r", TXTF_RECORD),
        E::Record("r", 4), E::Field(TXTF_TEXT, "n"), E::Array("k", TXTF_BINARY), E::End(),
        E::Record("s", 2), // a record without fields
        E::End(), E::End()};
}

void CheckReset(const std::vector<E>& t)
{
    for (const E& e : t)
        if (e.flags & (TXTF_OWNED | TXTF_GIVEN))
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exact length, no terminator: the parser must stay inside it.
    std::vector<char> exact(data, data + size);
    std::vector<E> table = EveryKindTable();
    const int64_t used = ParseTxtFields(table.data(), exact.data(), int64_t(size));
    if (used < -1 || used > int64_t(size))
        __builtin_trap();
    ResetTxtFields(table.data());
    CheckReset(table);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string fields = JsonToTxtFields(text.c_str());
    const size_t first = text.find_first_not_of(" \t\n\r");
    const bool object = first != std::string::npos && text[first] == '{';
    if (object && !fields.empty() && fields != "()") {
        std::vector<E> empty = {E::Record("T", 2), E::End()};
        if (ParseTxtFields(empty.data(), fields.c_str(), -1) != int64_t(fields.size()))
            __builtin_trap();
    }
    table = EveryKindTable();
    ParseTxtFields(table.data(), fields.c_str(), -1);
    ResetTxtFields(table.data());
    CheckReset(table);
    return 0;
}
