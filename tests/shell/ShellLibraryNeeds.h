// The libraries a shell library names as needed (the DT_NEEDED entries of its ELF dynamic
// section, which the dynamic loader brings into the host process with it), and the check that
// none of them is a device, sound or window library: a file manager or an indexer that loads
// ours must not get ALSA, the X connection or the foot pedal's hidapi with it.
#pragma once
#include <elf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace shelltest {

// The DT_NEEDED names of a 64-bit ELF file, in their order; empty when the file cannot be read or
// has no dynamic section. Reads the headers, the dynamic section and its string table only.
inline std::vector<std::string> NeededLibraries(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    auto read = [&](uint64_t at, void* to, size_t n) {
        in.seekg(std::streamoff(at));
        return bool(in.read(static_cast<char*>(to), std::streamsize(n)));
    };
    std::vector<std::string> out;
    Elf64_Ehdr eh;
    if (!read(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return out;
    auto section = [&](size_t i) {
        Elf64_Shdr sh {};
        if (i >= eh.e_shnum || !read(eh.e_shoff + i * sizeof sh, &sh, sizeof sh))
            sh = {};
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr dyn = section(i);
        if (dyn.sh_type != SHT_DYNAMIC)
            continue;
        const Elf64_Shdr str = section(dyn.sh_link);
        std::vector<Elf64_Dyn> entries(dyn.sh_size / sizeof(Elf64_Dyn));
        std::string names(str.sh_size, '\0');
        if (!read(dyn.sh_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn))
            || !read(str.sh_offset, names.data(), names.size()))
            continue;
        for (const Elf64_Dyn& d : entries) {
            if (d.d_tag == DT_NULL)
                break;
            if (d.d_tag == DT_NEEDED && d.d_un.d_val < names.size())
                out.emplace_back(names.c_str() + d.d_un.d_val);
        }
    }
    return out;
}

// Fails for each needed library of file that serves devices, sound or windows.
inline void ExpectNoDeviceSoundOrWindowLibrary(const std::string& file)
{
    struct Kind {
        const char* prefix;
        const char* what;
    } const kinds[] = {
        {"libasound", "sound (ALSA)"},
        {"libpulse", "sound (PulseAudio)"},
        {"libpipewire", "sound (PipeWire)"},
        {"libjack", "sound (JACK)"},
        {"libav", "sound and video codecs (FFmpeg)"},
        {"libswresample", "sound resampling (FFmpeg)"},
        {"libswscale", "picture scaling (FFmpeg)"},
        {"libhidapi", "devices (the foot pedal's HID)"},
        {"libudev", "devices (udev)"},
        {"libusb", "devices (USB)"},
        {"libburn", "devices (optical drives)"},
        {"libsystemd", "devices and the system bus (systemd)"},
        {"libxcb", "windows (X connection)"},
        {"libX11", "windows (Xlib)"},
        {"libwayland", "windows (Wayland)"},
        {"libQt6Gui", "windows (Qt)"},
        {"libQt6Widgets", "windows (Qt)"},
        {"libQt5Gui", "windows (Qt)"},
    };
    const std::vector<std::string> needed = NeededLibraries(file);
    ASSERT_FALSE(needed.empty()) << file << ": no dynamic section read";
    for (const std::string& lib : needed)
        for (const Kind& k : kinds)
            EXPECT_NE(lib.rfind(k.prefix, 0), 0u) << file << " needs " << lib << ": " << k.what;
}

} // namespace shelltest
