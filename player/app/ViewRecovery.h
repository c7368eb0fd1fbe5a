// The recovery files of the player view: when a recording can no longer be reached and its
// changed notes and bookmarks cannot be saved into it, their XML is kept in the user's data
// folder ($XDG_DATA_HOME/Varnel/HalvernPlayer/recovery/), one file per recording, and offered
// when that recording is opened again, to be applied to it or put away.
#pragma once
#include <string>

class CMessError;
class CWorkFile;

class CViewRecovery {
public:
    // The folder (with its separator), empty when the data folder is not known.
    static std::string Folder();
    // The file of a recording: its name and a digest of its whole path.
    static std::string PathFor(const std::string& recording);
    // Writes the recording's changed notes and bookmarks; the path written on success.
    static bool Write(CWorkFile& wf, std::string* path, CMessError* err);
    // The kept file of a recording, empty when there is none.
    static std::string Find(const std::string& recording);
    // Puts the kept notes and bookmarks into the open recording (changed, not yet saved):
    // the notes replace the recording's, each kept bookmark replaces the one of its id or is
    // added, a kept deletion removes its bookmark. A file that cannot be read whole changes
    // nothing and gives false with the reason.
    static bool Apply(CWorkFile& wf, const std::string& path, CMessError* err);
    static void Remove(const std::string& path);
};
