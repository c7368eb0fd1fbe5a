// One vendor foot-switch library with its three entry points, loaded from the program's own
// library folder only (by its full path, never through the loader's search order). A missing
// library or entry point is recorded in the library's error object; the library then stays
// unloaded.
#pragma once
#include <array>
#include <string>

class CMessError;

class COlympusLib {
public:
    struct Names {
        const char* file;     // file name in the library folder
        const char* loadSite; // site code of a failed load
        std::array<const char*, 3> entries;
        std::array<const char*, 3> entrySites;
    };
    static const Names kSerial; // libdssfsapi.so: CheckFootSwitch, OpenRSFootSW, CloseRSFootSW
    static const Names kUsb;    // libdssusbf.so: GetFootSWInfo, OpenUSBFootSW, CloseUSBFootSW

    explicit COlympusLib(const Names& names) : m_names(names) { }
    ~COlympusLib() = default; // stays loaded while the program runs
    COlympusLib(const COlympusLib&) = delete;
    COlympusLib& operator=(const COlympusLib&) = delete;

    // Loads the library and looks its entry points up; false with the failure in err.
    bool Load(CMessError& err);
    bool IsLoaded() const { return m_handle != nullptr; }
    // Entry point i (in the order of Names::entries); null while not loaded.
    void* Entry(size_t i) const { return m_handle ? m_entries[i] : nullptr; }
    // Full path of the library file.
    std::string Path() const;
    const char* FileName() const { return m_names.file; }

    // The folder vendor libraries are taken from: HVK_FOOTSW_DIR when it is an absolute path,
    // else the program's library folder.
    static std::string Folder();

private:
    void Unload();

    const Names& m_names;
    void* m_handle = nullptr;
    std::array<void*, 3> m_entries {};
};
