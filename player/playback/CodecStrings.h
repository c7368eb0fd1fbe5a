// Texts of the codec side of playback, registered with the program's string table on first use.
#pragma once
#include <string>

constexpr unsigned IDS_PB_DRIVER_NOT_ENABLED = 60547;   // "The "%s" driver is not enabled."
constexpr unsigned IDS_PB_DRIVER_NO_CONVERSION = 60548; // "The "%s" driver does not support this conversion."

// The text of the id formatted printf-style.
std::string CodecStrF(unsigned id, ...);
