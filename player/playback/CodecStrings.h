// Texts of playback (its codecs and readers), registered with the program's string table on first use.
#pragma once
#include <string>

constexpr unsigned IDS_PB_DRIVER_NOT_ENABLED = 60547;   // "The "%s" driver is not enabled."
constexpr unsigned IDS_PB_DRIVER_NO_CONVERSION = 60548; // "The "%s" driver does not support this conversion."
// Backward play of a video stream without a key frame within the search limit (seconds).
constexpr unsigned IDS_PB_NO_KEY_FRAME = 60569;

// The text of the id formatted printf-style.
std::string CodecStrF(unsigned id, ...);
