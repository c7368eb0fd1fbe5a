// The system sound report for support: sound server, cards, the PCMs of both directions with
// their mixers, every mixer with its elements, and which recorded formats decode, followed by
// a legend of the abbreviations. It only queries the system.
//
// The queries go to ALSA and FFmpeg, which hand back their own records, so there are no
// caller-filled structures to surround with guard bytes as a driver query would need.
#pragma once
#include "SysSndCont.h"
#include "platform/SoundInventory.h"

// Makes the container current, resets it and writes the report of this machine; nothing
// without a container.
void SysSndInfo(CSysSndCont* cont);
// The report of a given inventory.
void SysSndInfoFrom(CSysSndCont* cont, const hvk::platform::SoundInventory& inv);
// "\r\n          Err %u in %s\r\n     (" text ")\r\n", the text cut to 66 characters and "..."
// when longer than 70.
std::string SysSndErrLine(unsigned result, const char* query, const std::string& text);
