#include "VideoStrings.h"

#include "StringTable.h"

#include <iterator>

namespace {

const StrTableEntry kEntries[] = {
    {IDS_VID_GRAPH_NOT_RUNNING, "The graph has not completed the transition to a running state.", nullptr},
    {IDS_VID_RUN_FAILED, "An asynchronous command to run the graph has failed.", nullptr},
    {IDS_VID_ABORTED, "An operation was aborted because of an error.", nullptr},
    {IDS_VID_STREAM_STOPPED, "A stream has stopped because of an error.", nullptr},
    {IDS_VID_DEVICE_AVAILABLE,
        "The \"%s\" device has become available.\r\nIf you want to use this device, restart the program.", nullptr},
    {IDS_VID_DEVICE_REMOVED, "The \"%s\" device was removed.", nullptr},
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

void RegisterVideoStrings()
{
    static const bool once = RegisterStringTable(kEntries, std::size(kEntries));
    (void)once;
    (void)g_registered;
}
