// The version lines the search filter's log starts with: company, product, file and comment of
// a module, each line only when it says something. Only this system's own files carry version
// fields here.
#pragma once
#include <string>
#include <vector>

std::vector<std::string> ModuleVersionLines(const std::string& path, const char* indent);
