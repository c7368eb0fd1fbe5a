// A small tree of recordings written by the project's writer for the search tests, with the
// folders that trip a search up: "a" beside "ab", a symbolic-link loop, a trash folder, a
// damaged recording, a path of more than 260 bytes. Every recording has a start event on its
// day, a bookmark and one docket; the index lives in the tree's own data folder.
#pragma once
#include "shell/ShellTestRecording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace searchtest {

namespace fs = std::filesystem;

struct RecSpec {
    std::string rel;    // path below the tree's root
    std::string note;   // public note of the bookmark
    std::string caseNo; // docket field 1
    std::string judge;  // docket field 2
    std::string notes;  // the file notes' free text
    int day = 0;        // days after 2000-01-01 of the recording
};

class SearchTree {
public:
    SearchTree()
    {
        std::string tmpl = (fs::temp_directory_path() / "hvksearch-XXXXXX").string();
        if (::mkdtemp(tmpl.data()))
            m_dir = tmpl;
        m_root = m_dir + "/rec";
        fs::create_directories(m_root);
        // The user's data folder (trash, index) lies inside the tree too.
        m_data = m_dir + "/data";
        fs::create_directories(m_data);
        const char* old = std::getenv("XDG_DATA_HOME");
        m_oldData = old ? old : "";
        m_hadData = old != nullptr;
        ::setenv("XDG_DATA_HOME", m_data.c_str(), 1);
    }
    ~SearchTree()
    {
        if (m_hadData)
            ::setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    SearchTree(const SearchTree&) = delete;
    SearchTree& operator=(const SearchTree&) = delete;

    const std::string& Root() const { return m_root; }
    std::string Path(const std::string& rel) const { return m_root + "/" + rel; }
    std::string IndexPath() const { return m_data + "/Varnel/HalvernPlayer/search/index.db"; }

    // Writes a recording: a start event and a bookmark on its day, then a docket.
    bool Write(const RecSpec& r) const
    {
        using namespace shelltest;
        RecShape s;
        s.def.m_slots[0].strName = "Case";
        s.def.m_slots[0].nUse = 1;
        s.def.m_slots[1].strName = "Judge";
        s.def.m_slots[1].nUse = 1;
        const uint64_t t = kDay0 + uint64_t(r.day) * kDay + 9 * kHour;
        s.marks = {Mark(1, 1, 0, "", "", "", t), Mark(0, 2, 320, r.note, "", "", t + kHour),
            Mark(5, 3, 1600, DocketText({r.caseNo, r.judge}), "", "", t + 2 * kHour)};
        s.note = r.notes;
        const std::vector<uint8_t> bytes = Bytes(s, "tree");
        return !bytes.empty() && Put(r.rel, bytes);
    }
    bool Put(const std::string& rel, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = Path(rel);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(out);
    }
    void Link(const std::string& rel, const std::string& target) const
    {
        fs::create_directories(fs::path(Path(rel)).parent_path());
        fs::create_directory_symlink(target, Path(rel));
    }
    // A folder name that makes paths below it longer than 260 bytes.
    static std::string LongFolder() { return std::string(120, 'l') + "/" + std::string(120, 'm'); }

private:
    std::string m_dir;
    std::string m_root;
    std::string m_data;
    std::string m_oldData;
    bool m_hadData = false;
};

} // namespace searchtest
