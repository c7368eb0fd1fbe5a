// The extractor's side of the two shell libraries: each loaded once, by file, from the
// installation's folder (HVK_SHELL_LIBDIR in the environment wins), and one recording read
// through them: the filter's full-text chunks and the handler's (key, text) entries.
#pragma once
#include "HvkShellApi.h"

#include <cstdint>
#include <string>
#include <vector>

struct HvkShellEntry {
    uint32_t pid = 0;
    std::string text; // UTF-8
};

class HvkShellHost {
public:
    // The libraries of this process (loaded on first use, kept until it ends).
    static HvkShellHost& Instance();

    // The texts the search filter gives as the recording's contents (word lists left out).
    std::vector<std::string> ContentTexts(const std::vector<uint8_t>& recording) const;
    // The property handler's entries.
    std::vector<HvkShellEntry> Properties(const std::vector<uint8_t>& recording) const;

    bool HasFilter() const { return m_filter != nullptr; }
    bool HasHandler() const { return m_handler != nullptr; }

private:
    HvkShellHost();
    static HvkDllGetClassObjectFn Load(const std::string& folder, const char* file);

    HvkDllGetClassObjectFn m_filter = nullptr;
    HvkDllGetClassObjectFn m_handler = nullptr;
};
