// Texts of the video road in the program's string table.
#pragma once

constexpr unsigned IDS_VID_GRAPH_NOT_RUNNING = 60224; // "The graph has not completed ..."
constexpr unsigned IDS_VID_RUN_FAILED = 60225;        // "An asynchronous command to run ..."
constexpr unsigned IDS_VID_ABORTED = 60226;           // "An operation was aborted ..."
constexpr unsigned IDS_VID_STREAM_STOPPED = 60227;    // "A stream has stopped ..."
constexpr unsigned IDS_VID_DEVICE_AVAILABLE = 60232;  // "The "%s" device has become available..."
constexpr unsigned IDS_VID_DEVICE_REMOVED = 60233;    // "The "%s" device was removed."

// Makes sure the entries are registered (they also are from a static object).
void RegisterVideoStrings();
