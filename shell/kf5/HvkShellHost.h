// The extractor's side of the two shell libraries: each loaded once, by file, from the folder
// found beside the plugin itself (HVK_SHELL_LIBDIR in the environment wins), and one recording
// read through them from a stream the caller gives: the filter's full-text chunks and the
// handler's (key, text) entries. The plugin is installed in <libdir>/qt5/plugins/kf5/
// kfilemetadata and the libraries in <libdir>/hvplayer, wherever the prefix lies (a staged or a
// per-user install); in the build tree the plugin lies in <build>/shell-kf5/plugins/kf5/
// kfilemetadata and the libraries in <build>.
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
    // The stream is read from its start.
    std::vector<std::string> ContentTexts(IStream* recording) const;
    // The property handler's entries.
    std::vector<HvkShellEntry> Properties(IStream* recording) const;
    // The folders the libraries are looked for in, in order.
    static std::vector<std::string> LibraryFolders();

    bool HasFilter() const { return m_filter != nullptr; }
    bool HasHandler() const { return m_handler != nullptr; }

private:
    HvkShellHost();
    static HvkDllGetClassObjectFn Load(const std::vector<std::string>& folders, const char* file);

    HvkDllGetClassObjectFn m_filter = nullptr;
    HvkDllGetClassObjectFn m_handler = nullptr;
};
