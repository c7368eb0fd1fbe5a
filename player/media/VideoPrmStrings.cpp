/*
 * Registers the English and French texts of a video stream's parameters, once during static
 * initialisation and once more on the first call of RegisterVideoPrmStrings. Calling that function
 * before loading a text makes the caller independent of the order in which static objects are set
 * up.
 */
#include "VideoPrmStrings.h"

#include "StringTable.h"

#include <iterator>

namespace {

// Both languages receive the same arguments, so their conversions must agree in number, type and
// order.
const StrTableEntry kEntries[] = {
    {IDS_VID_UNCOMPRESSED, "None (Uncompressed)", "Aucun (non compress\xC3\xA9)"},
    {IDS_VID_VARIABLE_RANGE, "variable range", "plage variable"},
    {IDS_VID_HARDWARE, "hardware", nullptr},
    {IDS_VID_INFO_RES, "Resolution: %s\r\n", "R\xC3\xA9solution : %s\r\n"},
    {IDS_VID_INFO_SRC_RES, "Source resolution: %s\r\n", "R\xC3\xA9solution source : %s\r\n"},
    {IDS_VID_INFO_RATE, "Frame rate: %s\r\n", "Fr\xC3\xA9quence d'images : %s\r\n"},
    {IDS_VID_INFO_CODEC, "Codec name: %s%s\r\n", "Nom du codec : %s%s\r\n"},
    {IDS_VID_INFO_DRIVER, "Codec driver file: %s, ver. %s\r\n", "Fichier du pilote du codec : %s, ver. %s\r\n"},
    {IDS_VID_INFO_BITS, "Pixel depth: %s\r\n", "Profondeur de pixel : %s\r\n"},
    {IDS_VID_INFO_QUALITY, "Compression quality: %d\r\n", "Qualit\xC3\xA9 de compression : %d\r\n"},
};

const bool g_registered = RegisterStringTable(kEntries, std::size(kEntries));

} // namespace

void RegisterVideoPrmStrings()
{
    static const bool once = RegisterStringTable(kEntries, std::size(kEntries));
    (void)once;
    (void)g_registered;
}
