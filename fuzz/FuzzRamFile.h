// A scratch file for the harnesses that must write a recording per input: kept on a RAM-backed
// file system (/dev/shm) when there is one, so that thousands of inputs a second reach it.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::string FuzzRamFile(const char* stem)
{
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path dir
        = std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
    return (dir / (std::string(stem) + "-" + std::to_string(getpid()) + ".hvk")).string();
}
