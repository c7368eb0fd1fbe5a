// The encoders' lines in the application's debug log: "<tag>[<instance>]: <text>", time-stamped.
#pragma once
#include <string>

void VideoEncProt(const char* tag, int instance, const std::string& text);
