// Texts of the work file and its models, registered with the program's string table on first
// use (the libraries also run without the player's resources).
#pragma once
#include <string>

constexpr unsigned IDS_WF_CANNOT_OPEN = 60163;     // "The program cannot open the file "%s"."
constexpr unsigned IDS_WF_NEWER_VERSION = 60164;
constexpr unsigned IDS_WF_CODEC_MISSING = 60165;
constexpr unsigned IDS_WF_RECORDING_ELSEWHERE = 60172;
constexpr unsigned IDS_WF_OBTAIN_COPY = 60173;
constexpr unsigned IDS_WF_NOTES_INFO = 60200;
constexpr unsigned IDS_WF_TABL_INFO = 60206;
constexpr unsigned IDS_WF_META_INFO = 60215;
constexpr unsigned IDS_WF_NOT_DEFINED = 60286;
constexpr unsigned IDS_WF_CHANNEL = 60318;
constexpr unsigned IDS_WF_NOTES = 60446;
constexpr unsigned IDS_WF_WAVE_FORMAT = 60884;
// Refusal of a change to a recording that cannot be written now.
constexpr unsigned IDS_WF_READ_ONLY = 60890;

// The format of the id (registered here when the table has none yet).
const char* WorkStr(unsigned id);
// The formatted text of the id.
std::string WorkStrF(unsigned id, ...);
