// The libraries a shell library names as needed (the DT_NEEDED entries of its ELF dynamic
// section, which the dynamic loader brings into the host process with it), and the check that
// none of them is a device, sound or window library: a file manager or an indexer that loads
// ours must not get ALSA, the X connection or the foot pedal's hidapi with it.
#pragma once
#include <elf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace shelltest {

// The DT_NEEDED names of a 64-bit little-endian ELF file, in their order; empty when the file
// cannot be read or has no dynamic section.
inline std::vector<std::string> NeededLibraries(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    Elf64_Ehdr eh;
    if (elf.size() < sizeof eh || elf.compare(0, SELFMAG, ELFMAG) != 0 || elf[EI_CLASS] != ELFCLASS64)
        return out;
    std::memcpy(&eh, elf.data(), sizeof eh);
    auto section = [&](size_t i) {
        Elf64_Shdr sh {};
        const size_t at = eh.e_shoff + i * sizeof sh;
        if (i < eh.e_shnum && at + sizeof sh <= elf.size())
            std::memcpy(&sh, elf.data() + at, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr dyn = section(i);
        if (dyn.sh_type != SHT_DYNAMIC)
            continue;
        const Elf64_Shdr str = section(dyn.sh_link);
        for (size_t at = dyn.sh_offset; at + sizeof(Elf64_Dyn) <= dyn.sh_offset + dyn.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            if (at + sizeof d > elf.size())
                break;
            std::memcpy(&d, elf.data() + at, sizeof d);
            if (d.d_tag == DT_NULL)
                break;
            if (d.d_tag == DT_NEEDED && d.d_un.d_val < str.sh_size && str.sh_offset + d.d_un.d_val < elf.size())
                out.emplace_back(elf.c_str() + str.sh_offset + d.d_un.d_val);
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
