// One level of a registry value tree: a key with its ordered list of named values. A value is
// either a subkey (it holds a node) or data (see RegValue.h). The option store, the settings
// transfer file and the upgrade keep their settings in this form.
//
// The node owns its links and, through them, its values. Names of one node are unique; the
// compare mode stored in the root of a tree decides whether names compare case-sensitively
// (1) or not (any other value). The tree has no lock: one thread at a time.
#pragma once
#include "RegistryStore.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class CRegValue;
class CRegNode;

// One link of a node's list. Callers iterate a node from GetFirst() along next.
struct RegValueLink {
    RegValueLink* next = nullptr;
    RegValueLink* prev = nullptr;
    CRegValue* value = nullptr;
};

// The top of a tree: a node without owner or a value without owner (exactly one is set).
struct RegTreeRoot {
    CRegNode* node = nullptr;
    CRegValue* value = nullptr;
};

// Deepest nesting of keys the stream loader accepts; transfer files are outside input.
constexpr int kRegStreamMaxDepth = 32;

class CRegNode {
public:
    CRegNode();
    // Deep copy: same cipher and compare mode, no owner.
    CRegNode(const CRegNode& other);
    CRegNode& operator=(const CRegNode&) = delete;
    ~CRegNode();

    // Removes and destroys every value.
    void Clear();
    // Appends the value (the node owns it from now on); a value of the same name is destroyed
    // first, so a replaced value moves to the end. A value that already belongs to a node, or
    // that holds this node, is refused (false, ownership stays where it was).
    bool Add(CRegValue* value);
    bool Add(std::unique_ptr<CRegValue> value);
    // The value of that name (null or empty: "<UNNAMED_VALUE>"); sets the cursor when found.
    CRegValue* Find(const char* name);
    // Removes the named value; destroyed with the flag, else detached for the caller.
    void Remove(const char* name, int destroy);
    void RemoveValue(CRegValue* value, int destroy);
    // Removes the value at the cursor; the cursor moves to the following link.
    void RemoveCurrent(int destroy);
    // Looks up "A\\B\\C": values of this node, then below key values. With nearest, a missing
    // deeper part gives the deepest value found on the way.
    CRegValue* FindPath(const char* path, int nearest);
    // 1 when both hold equal values in the same order (names compared by mode: 1 exact).
    static int Equals(const CRegNode* a, const CRegNode* b, uint32_t mode);
    // Key values first, then names by unsigned bytes; down to the leaves. Cursor unchanged.
    void Sort();
    uint32_t SetCipherMode(uint32_t mode, int recursive);
    uint32_t GetCipherMode() const { return m_CipherMode; }

    CRegValue* GetOwner() const { return m_Owner; }
    RegTreeRoot GetRoot();
    // The compare mode of the tree's root.
    uint32_t GetCompareMode() const;
    void SetCompareMode(uint32_t mode);

    RegValueLink* GetFirst() const { return m_First; }
    RegValueLink* GetLast() const { return m_Last; }
    RegValueLink* GetCursor() const { return m_Cursor; }
    int32_t GetCount() const { return m_Count; }

    // Registry form. Results are Win32 codes (0 success).
    // Fills the node with the key's subkeys (first) and values; switches the tree to
    // case-insensitive names.
    uint32_t ReadReg(hvk::platform::RegKey root, const char* path, const char* keyText = nullptr, int keyLen = 0,
        uint32_t extraAccess = 0);
    // Makes the key hold exactly this tree, in one transaction: when any write fails the key
    // keeps what it held before.
    uint32_t WriteReg(hvk::platform::RegKey root, const char* path, const char* keyText = nullptr, int keyLen = 0,
        uint32_t extraAccess = 0);
    // 0, or 13 for the first value with an empty name, a key holding other than one node, or
    // a kind that has no stored form.
    uint32_t Validate() const;
    // Deletes every subkey of an open key, depth first.
    static uint32_t DeleteSubKeys(hvk::platform::RegKey key, uint32_t extraAccess = 0);

    // Stream form (big-endian records). Save writes into buf (when buf and size are given), or
    // into f, or only counts; returns the length, -1 when short, -2 for a kind without a form.
    int64_t Save(uint8_t* buf, int64_t size, FILE* f, const char* keyText = nullptr, int keyLen = 0) const;
    // Adds the loaded values; returns the bytes consumed, -1 for a short or malformed stream,
    // -2 for an unknown kind or cipher mode. With f and size 0, the rest of the stream.
    int64_t Load(const uint8_t* buf, int64_t size, FILE* f, const char* keyText = nullptr, int keyLen = 0);
    int64_t GetStreamSize(const char* keyText = nullptr, int keyLen = 0) const;
    int64_t TransferBuf(int save, uint8_t* buf, int64_t size, const char* keyText = nullptr, int keyLen = 0);
    int64_t TransferFile(int save, FILE* f, const char* keyText = nullptr, int keyLen = 0);

    // Text dump (not zero-terminated). With a null buffer only the length is returned; with a
    // buffer at most outSize characters are written. At the top, key values are left out
    // unless includeKeys is positive; a positive sort flag sorts the tree first.
    int64_t GetText(char* out, int64_t outSize, int sort, int includeKeys);
    std::string GetText(int sort, int includeKeys);

    // Internal steps shared with CRegValue.
    int64_t LoadRecord(const uint8_t* data, int64_t size, const char* keyText, int keyLen, int depth);
    void AppendText(std::string& out, int level, int sort, bool top, int includeKeys) const;
    void SetOwner(CRegValue* owner) { m_Owner = owner; }

private:
    void Unlink(RegValueLink* link);

    RegValueLink* m_First = nullptr;
    RegValueLink* m_Last = nullptr;
    RegValueLink* m_Cursor = nullptr;
    int32_t m_Count = 0;
    uint32_t m_CipherMode = 0;
    CRegValue* m_Owner = nullptr;
    uint32_t m_CompareMode = 1;
};
