// One run of the system trace: the report file is written through a log of its own, section by
// section in order, into a temporary file beside the target that replaces the target only
// when the whole report was written. A section that fails writes its error line and the run
// goes on. The application's log gets the two bracket lines. Runs on any one thread; the
// sections must only read what that thread may read.
#pragma once
#include <functional>
#include <string>
#include <vector>

class CSysTraceWriter;

struct SysTraceSection {
    std::string name;
    std::function<void(CSysTraceWriter&)> write;
};

class CSysTraceRun {
public:
    using ProtFn = std::function<void(const std::string& line)>;

    CSysTraceRun(std::string target, std::string header, std::vector<SysTraceSection> sections, ProtFn prot = {});

    // False with the application's error object set: the target is no regular file, the log
    // could not be started (GYRCP3KRFH6N1ZK; nothing written), a write failed on the way
    // (T9P2C0TUGZ5XCPM; the old file stays) or the report could not take the target's place.
    bool Run();

    // Where the report is written until it is complete.
    static std::string TempPath(const std::string& target);
    // Nothing there, or a regular file (links are not followed).
    static bool IsRegularOrMissing(const std::string& path);
    // A regular file that begins as the program's logs and reports begin (an empty file too).
    static bool LooksLikeTrace(const std::string& path);

private:
    void RunSections(CSysTraceWriter& w);

    std::string m_target;
    std::string m_header;
    std::vector<SysTraceSection> m_sections;
    ProtFn m_prot;
};
