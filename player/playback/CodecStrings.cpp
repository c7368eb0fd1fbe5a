/*
 * Formats playback messages by id. The first call hands the English and French texts to the
 * program's string table; the text is then looked up there and filled with the caller's arguments.
 */
#include "CodecStrings.h"

#include "STLHelper.h"
#include "StringTable.h"

#include <cstdarg>
#include <iterator>

namespace {

const StrTableEntry kEntries[] = {
    {IDS_PB_DRIVER_NOT_ENABLED, "The \"%s\" driver is not enabled.",
        "Le pilote \xC2\xAB %s \xC2\xBB n'est pas activ\xC3\xA9."},
    {IDS_PB_DRIVER_NO_CONVERSION, "The \"%s\" driver does not support this conversion.",
        "Le pilote \xC2\xAB %s \xC2\xBB ne prend pas en charge cette conversion."},
    {IDS_PB_NO_KEY_FRAME,
        "The video cannot be played backwards: no key frame was found within %g seconds before this position.",
        nullptr},
};

void Register()
{
    // The initialiser of a function-local static runs once, even when threads race to the first
    // call.
    static const bool done = RegisterStringTable(kEntries, std::size(kEntries));
    (void)done;
}

} // namespace

std::string CodecStrF(unsigned id, ...)
{
    Register();
    va_list args;
    va_start(args, id);
    std::string s = LoadStrV(id, args);
    va_end(args);
    return s;
}
