// Texts of the work file and its models, registered with the program's string table on first
// use (the libraries also run without the player's resources).
#pragma once
#include <string>

constexpr unsigned IDS_WF_CORRUPTED = 60162;   // "This file is corrupted or has an incorrect data format."
constexpr unsigned IDS_WF_CANNOT_OPEN = 60163; // "The program cannot open the file "%s"."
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
// A recording read as it was before an interrupted save that this user may not recover.
constexpr unsigned IDS_WF_SAVE_WAITS = 60896;
// A recording in progress opened as a finished one while its recorder does not hold it.
constexpr unsigned IDS_WF_IN_PROGRESS_UNHELD = 60897;

// ---- part-time channels and channel texts (WorkPtc.cpp, WorkFileChnl.cpp) ----
constexpr unsigned IDS_WF_PTC_INFO = 60209;
constexpr unsigned IDS_WF_PTC_RA_TITLE = 60937;
constexpr unsigned IDS_WF_PTC_ACTIVATION = 60938;
constexpr unsigned IDS_WF_PTC_VIDEO_LINE = 60939;
constexpr unsigned IDS_WF_PTC_DEACTIVATION = 60940;
constexpr unsigned IDS_WF_PTC_REMOTE_AGENT = 60944;
constexpr unsigned IDS_WF_PTC_THIRD_PARTY = 60945;
// ---- end of part-time channels and channel texts ----

// ---- saving, sealing, signing and attachments (WorkFileSave.cpp, WorkFileSeal.cpp, WorkFileSign.cpp, WorkFileAttach.cpp) ----
constexpr unsigned IDS_WF_DISK_SPACE = 60595;
constexpr unsigned IDS_WF_NET_NO_SAVE = 60891;
constexpr unsigned IDS_WF_ATTACH_FAILED = 60892;
constexpr unsigned IDS_WF_SEAL_LOCKED = 60893;
constexpr unsigned IDS_WF_ATTACH_SEAL_LOCKED = 60894;
constexpr unsigned IDS_WF_SIGN_VERSION = 60895;
// ---- end of saving, sealing, signing and attachments ----

// The format of the id (registered here when the table has none yet).
const char* WorkStr(unsigned id);
// The formatted text of the id.
std::string WorkStrF(unsigned id, ...);
