/*
 * Puts the texts of the graph's errors and device changes into the program's string table. A
 * static object registers them while the program loads, and the first RegisterVideoStrings call
 * does so again.
 */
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
};

const bool g_registered = RegisterStringTable(kEntries, std::size(kEntries));

} // namespace

void RegisterVideoStrings()
{
    // The static local makes later calls skip the registration.
    static const bool once = RegisterStringTable(kEntries, std::size(kEntries));
    (void)once;
    (void)g_registered;
}
