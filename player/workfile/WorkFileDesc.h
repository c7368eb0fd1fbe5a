// The plain-text description of an open recording for the debug log and the file properties
// dialog: file facts and signer, metadata and docket definition, audio and channels, video
// streams, part-time channels, protection, notes, bookmark statistics, position table,
// recording sessions and the chunk table, each section built from the member or sub-model
// that owns its facts. Only reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CWorkFile;

namespace workdesc {
std::string GeneralInfoText(CWorkFile& wf, bool leaveLocationOut);
std::string MetaInfoText(CWorkFile& wf);
std::string AudioInfoText(CWorkFile& wf);
std::string VideoInfoText(CWorkFile& wf);
std::string PtcInfoText(CWorkFile& wf);
std::string SecurInfoText(CWorkFile& wf);
std::string NotesInfoText(CWorkFile& wf);
std::string BookInfoText(CWorkFile& wf);
std::string TablInfoText(CWorkFile& wf);
std::string RInfInfoText(CWorkFile& wf);
std::string HeadInfoText(CWorkFile& wf);
} // namespace workdesc

// All sections in order, ended by the "End info" line.
std::string GetDescText(CWorkFile& wf, bool leaveLocationOut);
