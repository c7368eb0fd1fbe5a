// One-line texts of media structures for the debug log: the name of a media GUID, a wave
// format, a bitmap header, rectangles, the video and analog-video format blocks, a whole
// media type, and the module that implements an object. Every reader is given the size of
// what it reads; parts left out of a text leave no separator behind.
#pragma once
#include "BitmapInfo.h"
#include "ClsidText.h"
#include "DSMediaType.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CModuleMapEx;
class CReleaseModeDebug;

// "Null", a name of the table ("MST_YUY2"), "WavFmt#%i", "4CC[%s]" or the GUID as text.
std::string RmdGuidName(const VidGuid& g);
// "F=%i %i*%i*%i,%i,%i" and its optional parts; wfx holds size bytes (at least 18).
std::string RmdWaveFmtText(const uint8_t* wfx, size_t size);
std::string RmdBmpHeaderText(const hvk::platform::BITMAPINFOHEADER& h);
// rect: 16 stored bytes (left, top, right, bottom).
std::string RmdRectText(const uint8_t* rect, const char* label);
// block: a video information header (kind 1, at least 88 bytes) or its second form (kind 2,
// at least 112 bytes).
std::string RmdVideoInfoText(const uint8_t* block, int kind);
// block: 48 bytes of an analog video information.
std::string RmdAnalogVideoText(const uint8_t* block);
// block: three 16-bit values.
std::string RmdTriple16Text(const uint8_t* block);
// One line "%sMdTp=(T=%s ST=%s Fx=%s Cm=%s SSz=%u FT=%s+%i F=(%s))", or "%sMdTp=Null".
std::string RmdMediaTypeText(const AM_MEDIA_TYPE* mt, const char* prefix);
void RmdMediaTypeDump(CReleaseModeDebug* sink, const AM_MEDIA_TYPE* mt, const char* prefix, int32_t flags);
// The file-name part of the module that holds the object's virtual table ("?" for none),
// whose path is added to the map's list. object: a live polymorphic object.
std::string RmdModuleOfObject(CModuleMapEx& map, const void* object);
// Adds a path the list does not hold yet (compared without regard to case); nothing for an
// empty path, one starting with "?", or a full list.
void RmdAddModulePath(CModuleMapEx& map, const char* path);
