// A recorder publishes a footer stream beside the recording while it records and marks it
// finished at the end: one that is there and not finished belongs to a recording in progress.
#pragma once
#include <string>

bool HasUnfinishedFooter(const std::string& path);
