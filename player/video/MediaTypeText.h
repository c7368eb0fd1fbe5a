// Texts of media types, format blocks and bitmap headers for the debug log.
#pragma once
#include "BmpInfo.h"
#include "MediaType.h"

#include <optional>
#include <string>

std::string BmpInfoHdrText(const std::string& prefix, const CBitmapInfo::Header* h);
// packedWfx: a stored wave format of at least 18 bytes, or null (empty text).
std::string WaveFormatText(const std::string& prefix, const std::string& title, const uint8_t* packedWfx);
// block: a video information header of at least 88 (112 for the second form) bytes.
std::string VideoInfoText(const std::string& prefix, const uint8_t* block);
std::string VideoInfo2Text(const std::string& prefix, const uint8_t* block);
std::string MediaTypeText(const std::string& prefix, const std::string& title, const CMediaType* mt);
// The bitmap header inside a video format block, when the block reaches past it.
std::optional<CBitmapInfo::Header> GetMediaTypeBmiHeader(const CMediaType* mt);

const char* MediaMajorName(MediaMajor m);
std::string MediaSubtypeName(const CMediaType& mt);
const char* MediaFormatName(MediaFormat f);
