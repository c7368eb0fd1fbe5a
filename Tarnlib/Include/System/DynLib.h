// A system library loaded by name on first use and unloaded with its holder.
#pragma once
#include <string>

class CMessError;

class CDynLib {
public:
    explicit CDynLib(std::string name);
    ~CDynLib();
    CDynLib(const CDynLib&) = delete;
    CDynLib& operator=(const CDynLib&) = delete;

    // The library's handle, loading it on first use; null when it cannot be loaded (the
    // failure then goes into err when given; a later call tries again).
    void* Load(CMessError* err = nullptr);
    const std::string& Name() const { return m_name; }

private:
    void* m_handle = nullptr;
    std::string m_name;
};
