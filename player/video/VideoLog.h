// One line into the debug log when it runs (a CR LF is added).
#pragma once
#include <string>

void VideoLog(const std::string& text, bool deferred = false);
bool IsVideoLogActive();
