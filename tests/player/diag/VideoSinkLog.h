// A log of its own on a temporary file, as the system trace has, for the video report's tests.
#pragma once
#include "DebugProt.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// Text() is what reached the log after its start block.
class SinkLog {
public:
    SinkLog() : m_Path(std::filesystem::temp_directory_path() / ("hvkvideo-" + std::to_string(::getpid()) + ".txt"))
    {
        std::filesystem::remove(m_Path);
        m_Log.Setup("", false, false, 0, 0, 0, 0, false, "", "", nullptr, nullptr, nullptr);
        m_Log.Start(m_Path.c_str(), "", false);
        m_Log.Flush();
        m_Start = Read().size();
    }
    ~SinkLog()
    {
        m_Log.Stop(true);
        std::filesystem::remove(m_Path);
    }
    CDebugProt* Log() { return &m_Log; }
    std::string Text()
    {
        m_Log.Flush();
        return Read().substr(m_Start);
    }

private:
    std::string Read()
    {
        std::ifstream in(m_Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path m_Path;
    CDebugProt m_Log;
    size_t m_Start = 0;
};
