// Names and descriptions of wave formats, as the audio codec layer gives them. Formats are
// passed in their packed little-endian form (18 bytes: tag, channels, rate, byte rate, block
// align, bits, extra size; then extra-size bytes of codec data).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <vector>

// Name of a format tag from the table ("" when unknown).
const char* WaveFormatTagName(uint16_t tag);
// Every tag of the table, in its order.
std::vector<uint16_t> WaveFormatKnownTags();

// Puts the tag's name into out (empty for null, short input or an unknown tag). Returns 0 on
// success, else a nonzero multimedia result (11 invalid parameter, 512 not possible).
uint32_t FormatTagName(const uint8_t* packedWfx, size_t len, std::string& out);

// Puts a description of the whole format into out ("16 kHz, 16 bit, Mono" style; empty for
// null or on failure). Returns 0 on success.
uint32_t FormatDetailsText(const uint8_t* packedWfx, size_t len, std::string& out);
