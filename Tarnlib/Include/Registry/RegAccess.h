// Access to one registry key with every failure recorded in an error object: the system
// error, its text, the site-code chain and a block naming the root, key path and value. A
// short-lived object: build it on the stack for one task and let it go.
//
// Results of the tests and optional reads (KeyExists, OpenIfExists, ValueExists, ReadDword,
// ReadStr): 1 found, 0 absent (nothing recorded), -1 error. Other operations return 1 or 0.
#pragma once
#include "RegDefs.h"

#include <cstdint>
#include <memory>
#include <string>

class CMessError;

class CRegAccess {
public:
    // With null the accessor records into a private error object of its own.
    explicit CRegAccess(CMessError* err = nullptr);
    ~CRegAccess();
    CRegAccess(const CRegAccess&) = delete;
    CRegAccess& operator=(const CRegAccess&) = delete;

    void Close();
    // Creates the key and missing parents when the mask holds KEY_CREATE_SUB_KEY.
    int Open(HKEY root, const char* subKey, uint32_t access);
    int OpenIfExists(HKEY root, const char* subKey, uint32_t access);
    // 1 when a value of that name exists with a type other than REG_NONE.
    int ValueExists(const char* name);
    // Bytes stored in data, or with no buffer the size of the value; -1 on any failure.
    int QueryValue(const char* name, uint32_t* type, void* data, uint32_t size);
    // With no buffer the stored size; else exactly size bytes of a REG_BINARY value.
    int GetBin(const char* name, void* buf, uint32_t size);
    int GetDword(const char* name, uint32_t* out);
    int GetStr(const char* name, std::string* out, bool expand);
    int ReadDword(const char* name, uint32_t* out);
    int ReadStr(const char* name, std::string* out);
    int SetBin(const char* name, const void* data, uint32_t size);
    int SetDword(const char* name, uint32_t value);
    int SetStr(const char* name, const char* text);
    // Also true when the value never existed.
    int DeleteValue(const char* name);

    // The view bits are accepted for the callers' sake; the store has one view.
    static int KeyExists(HKEY root, const char* subKey, CMessError* err, uint32_t viewBits = 0);
    // True when the key and everything below it is gone (also when it never existed).
    static int DeleteKeyTree(HKEY root, const char* subKey, CMessError* err, uint32_t viewBits = 0);
    static int DeleteSubKeys(HKEY root, const char* subKey, CMessError* err, uint32_t viewBits = 0);
    // The Win32 code of deleting one key without subkeys.
    static uint32_t DeleteKey(HKEY root, const char* subKey, uint32_t viewBits = 0);

    HKEY GetKey() const { return m_key; }
    CMessError* GetErr() const { return m_err; }

private:
    bool CheckOpen(const char* site, const char* name);
    std::string ValueContext(const char* name) const;
    void Fail(const char* site, uint32_t code, const std::string& ext, const std::string& context);

    std::unique_ptr<CMessError> m_own;
    CMessError* m_err;
    HKEY m_key = nullptr;
    HKEY m_root = nullptr;
    std::string m_path;
};

// Short name of a predefined root ("HKCU", ...); empty for any other handle.
std::string RegRootKeyName(HKEY key);
