// The automation module's common part: the lock every automation call holds, the close
// request of a client, the registration of the server in the store and on the desktop's bus
// description folder, and the registration report.
#pragma once
#include <mutex>
#include <string>
#include <vector>

class CHvBaseCoreMod {
public:
    static constexpr const char* kLibName = "HvPlayerLib";
    static constexpr const char* kCoreName = "HvPlayerCore";
    static constexpr const char* kAppId = "{5C2E7A41-93B8-4F06-A1D7-6E4B2F9C8D13}";
    static constexpr const char* kClsId = "{0B7D4E92-6A3F-4C58-9E21-D84F7A6C3B05}";
    static constexpr const char* kTypeLibId = "{A3F61C28-7D94-4B0E-8C5A-2E9D71B46F80}";
    static constexpr const char* kIid = "{E84B2D67-1C5A-4F93-B706-9A3E8D2C51F4}";
    static constexpr const char* kBusService = "HvPlayerLib.HvPlayerCore";
    static constexpr const char* kBusPath = "/HvPlayerCore";
    static constexpr const char* kBusInterface = "HvPlayerLib.IHvPlayerCore";

    struct ScriptEntry {
        std::string key, valueName, data;
        bool hasValue = true;
    };

    virtual ~CHvBaseCoreMod() = default;

    std::recursive_mutex m_Lock;
    bool m_bCloseRequested = false;
    bool m_bRegistered = false;

    // Writes (register) or removes the server's store entries and its interface description;
    // false with the error in g_MessErr. Removing goes on past failures.
    static bool RegisterServer(bool reg, const std::string& programPath = {});
    static std::string GetRegReport(const std::string& programPath = {});
    // The registration script with the program's path put in, in one pass: a path that holds
    // "%01" stays as it is.
    static std::vector<ScriptEntry> Script(const std::string& programPath);
    static std::string Substitute(const std::string& text, const std::string& programPath);
    // The file that describes the interface to the bus's tools.
    static std::string InterfaceFile();
    static std::string InterfaceXml();
};
