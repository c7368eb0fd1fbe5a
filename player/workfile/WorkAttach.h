// Attachments kept inside a recording: reading an attachment record, and extracting its data
// into the user's private attachment folder under a name made safe. A name stored in a
// recording is outside input: it never chooses the folder, never hides a file, never names a
// device, and extracted copies are read-only and never executable.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class CMessError;
class ISealStore;

// The file-name part of a stored attachment path, made safe as a file name: the last
// component after '/' or '\', control characters and the characters  / \ : * ? " < > |
// replaced by '_', leading dots and spaces and trailing dots and spaces removed, invalid
// UTF-8 replaced, at most 120 bytes (cut on a character boundary, keeping the extension).
// An empty result becomes "attachment".
std::string SanitizeAttachName(std::string_view stored);

// The private folder for extracted copies (mode 0700, owned by the user, not a symbolic
// link), created when missing: $XDG_RUNTIME_DIR/hvplayer-attach, else the temporary folder
// with the user id in the name. Empty on failure, with the error recorded.
std::string AttachPrivateFolder(CMessError* pErr, const std::string& base = {});

struct AttachInfo {
    uint64_t dataPos = 0; // data position of the attachment's bytes
    uint64_t size = 0;
    uint32_t flags = 0; // 2 sealed, 1 deleted
    std::string path;   // as stored (UTF-8)
};

// Reads and checks the record at data position P (error 13 for a bad tag or lengths).
bool GetAttachRecord(ISealStore& store, uint64_t P, AttachInfo& out, CMessError* pErr);

// Extracts the attachment at P into folder as "~" + name + number + extension (the first
// free number of 1 to 999), deciphering sealed data with the content key (an empty key
// refuses sealed data). The new file is created exclusively, never follows a link, and is
// left read-only (0400). outPath receives its path.
bool ExtractAttachRecord(ISealStore& store, uint64_t P, const std::string& contentKey, const std::string& folder,
    std::string& outPath, CMessError* pErr);

// The stamp of an extracted copy as the attachment list keeps it (value "Extracted"): size and
// modification time, so the clean-up deletes only copies nobody changed since. False when the
// file cannot be examined.
constexpr const char* kAttachStampValue = "Extracted";
constexpr uint32_t kAttachStampSize = 16;
bool AttachCopyStamp(const std::string& path, uint8_t out[kAttachStampSize]);
