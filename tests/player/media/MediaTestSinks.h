// A log sink that keeps each line, for the media library's text and dump tests.
#pragma once
#include "ReleaseModeDebug.h"

#include <string>
#include <vector>

struct LinesSink : CReleaseModeDebug {
    void Output(int32_t, const char* text) override { lines.emplace_back(text ? text : ""); }
    std::vector<std::string> lines;
};
