// GUIDs of media types as text: the id itself, the FOURCC or wave-format tag that a media
// subtype carries in the common base id, and the names of the codec properties the
// converters' dumps mention.
#pragma once
#include "ClsidText.h"

#include <optional>
#include <string>

// Upper-case hexadecimal without braces: 36 characters with dashes, 32 without.
std::string GuidToText(const VidGuid& g, bool dashes);
// The four characters of a FOURCC subtype {xxxxxxxx-0000-0010-8000-00AA00389B71} whose bytes
// all lie in 32..127, else none.
std::optional<std::string> GuidFourCCText(const VidGuid& g);
// The wave-format tag of a subtype {0000xxxx-0000-0010-8000-00AA00389B71} as a signed 16-bit
// value, else 0.
int32_t GuidFormatTag(const VidGuid& g);
// The subtype of a FOURCC (or of a wave-format tag) in the common base id.
VidGuid FourCCGuid(uint32_t fourcc);
// A GUID from its 16 stored little-endian bytes.
VidGuid GuidFromBytes(const uint8_t* p);
