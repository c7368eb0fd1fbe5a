// The recent-file list: up to a given number of paths, newest first, kept in the application
// profile (section "RecentFileList", values "File1".."FileN") and written at once on change.
#pragma once
#include <string>
#include <vector>

class CRecentFileList {
public:
    static constexpr const char* kSection = "RecentFileList";
    static constexpr int kMaxSize = 16;

    // size is bounded to 0..16; displayLen is the length of the menu texts (0: whole paths).
    void Init(int size, int displayLen);
    void ReadList();
    void WriteList() const;

    int GetSize() const { return static_cast<int>(m_files.size()); }
    int GetMaxSize() const { return m_size; }
    // "" outside the list.
    std::string Get(int index) const;
    // Moves an existing entry (compared without regard to case) to the front, or puts the path
    // in front, dropping the oldest beyond the size.
    void Add(const std::string& path);
    void Remove(int index);
    // The menu text of an entry: "&1 path" with the path shortened in its middle to the
    // display length.
    std::string GetDisplayName(int index) const;

private:
    std::vector<std::string> m_files;
    int m_size = 0;
    int m_displayLen = 0;
};
