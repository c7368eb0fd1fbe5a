// The settings transfer file: every option profile (the key "Profiles" under the product
// key) in one file that moves between computers and installations.
//
//   0   12  magic "ORLTOPTSHVKP"                 32  8  time written (UTC FILETIME)
//   12   4  format version 1                     40  4  directory entries n (1)
//   16   4  reserved                             44  4  reserved
//   20  12  major, minor, build of the writer    48 12n entries: id, size, offset
//   then the section: the value-tree stream of the key (big-endian records)
// Numbers of the header are little-endian. Secret options (saved passwords) never leave the
// computer: they are left out of an export and not taken from a file.
#pragma once
#include "RegDefs.h"

#include <cstdint>
#include <memory>
#include <string>

class CMessError;
class CRegNode;

// Receives the tree before it is written (export) or stored (import); false stops the
// transfer with its own error.
class IExpOptCheck {
public:
    virtual ~IExpOptCheck() = default;
    virtual bool CheckExport(CRegNode& tree, CMessError* err) = 0;
    virtual bool CheckImport(CRegNode& tree, CMessError* err) = 0;
};

struct ExpOptHeader {
    int32_t scope = 0; // CommonSet: 1 when the settings live under HKEY_LOCAL_MACHINE
    int32_t major = 0;
    int32_t minor = 0;
    int32_t build = 0;
    std::string keyPath; // the product key
    std::string magic = "ORLTOPTSHVKP";
};

constexpr uint32_t kExpOptHeaderSize = 48;

class CExpOptFile {
public:
    CExpOptFile(int kind, const ExpOptHeader& header, CMessError* err);

    // Export; with a tree, a copy of it is written, else the kind's key of the scope root.
    bool Write(const std::string& path, const CRegNode* tree, bool remember, IExpOptCheck* check);
    // Import; with a place the tree goes to the caller, else it replaces the kind's key.
    bool Read(const std::string& path, std::unique_ptr<CRegNode>* place, bool remember, uint32_t extraAccess,
        uint32_t* packedVersion, IExpOptCheck* check);

    // Per-kind names.
    std::string SectionId() const;
    std::string DefaultFileName() const; // with extension
    std::string Extension() const;
    std::string RegKeyPath() const;
    std::string NameValue() const;

    void RememberPath(const std::string& path);
    void StoreVersion(HKEY root, uint32_t packedVersion);

    // Secret values dropped from the last imported tree.
    int DroppedSecrets() const { return m_droppedSecrets; }

private:
    HKEY ScopeRoot() const;
    bool ReadBody(int fd, const std::string& path, uint64_t fileLen, const uint8_t* header,
        std::unique_ptr<CRegNode>& node, uint32_t& packed);

    CMessError* m_err;
    int m_kind;
    ExpOptHeader m_header;
    int m_droppedSecrets = 0;
};

// Removes secret values from the tree, at any depth; returns how many.
int StripSecretValues(CRegNode& node);
// Adds to `to` the secret values of `from` at the same key paths, where `to` has the key.
void CarrySecretValues(CRegNode& from, CRegNode& to);
