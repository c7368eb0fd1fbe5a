// Texts of a video stream's parameters in the program's string table.
#pragma once

constexpr unsigned IDS_VID_UNCOMPRESSED = 60236;   // "None (Uncompressed)"
constexpr unsigned IDS_VID_VARIABLE_RANGE = 60240; // "variable range"
constexpr unsigned IDS_VID_HARDWARE = 60271;       // "hardware"
constexpr unsigned IDS_VID_INFO_RES = 60919;       // "Resolution: %s\r\n"
constexpr unsigned IDS_VID_INFO_SRC_RES = 60920;   // "Source resolution: %s\r\n"
constexpr unsigned IDS_VID_INFO_RATE = 60921;      // "Frame rate: %s\r\n"
constexpr unsigned IDS_VID_INFO_CODEC = 60922;     // "Codec name: %s%s\r\n"
constexpr unsigned IDS_VID_INFO_DRIVER = 60923;    // "Codec driver file: %s, ver. %s\r\n"
constexpr unsigned IDS_VID_INFO_BITS = 60924;      // "Pixel depth: %s\r\n"
constexpr unsigned IDS_VID_INFO_QUALITY = 60925;   // "Compression quality: %d\r\n"

// Makes sure the entries are registered (they also are from a static object).
void RegisterVideoPrmStrings();
