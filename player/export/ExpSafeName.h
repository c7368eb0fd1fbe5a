// A text from a recording or the user (an attached file's name, a track name template) made
// fit to be one file name inside a chosen folder: path separators, control characters and
// ".." cannot lead out of it, and the length stays within what file systems take.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t kExpNameMax = 200;

// Separators, control characters and reserved characters become "_", every ".." becomes
// "_", leading and trailing blanks and dots go; cut to maxLen bytes at a character
// boundary. An empty result is "_".
std::string ExpSafeName(std::string_view name, size_t maxLen = kExpNameMax);
