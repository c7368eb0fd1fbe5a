// One named value of a registry value tree: a key (it holds nodes), 32-bit numbers, strings or
// byte blocks, plain or enciphered whenever they leave memory. A value belongs to the node whose
// list holds it; until it is added it is detached and its holder destroys it.
#pragma once
#include "RegNode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Kinds of values, with the numbers the stored forms carry.
enum RegValueKind : int32_t {
    kRegKindEmpty = -1, // never given data
    kRegKindKey = 0,
    kRegKindInt = 1,
    kRegKindStr = 2,
    kRegKindBin = 3,
    kRegKindBinx = 5, // enciphered byte blocks (plain in memory)
};

// The name that stands for a key's unnamed (default) value.
inline constexpr const char* kRegUnnamedValue = "<UNNAMED_VALUE>";

struct RegBinItem {
    std::vector<uint8_t> bytes;
    int32_t Count() const { return static_cast<int32_t>(bytes.size()); }
};

class CRegValue {
public:
    CRegValue();
    CRegValue(const char* name, const CRegNode& node);
    CRegValue(const char* name, const CRegNode* const* nodes, int32_t count);
    CRegValue(const char* name, int32_t number);
    CRegValue(const char* name, const int32_t* numbers, int32_t count);
    CRegValue(const char* name, const char* text);
    CRegValue(const char* name, const char* const* texts, int32_t count);
    CRegValue(const char* name, const uint8_t* bytes, int32_t count, int enciphered);
    CRegValue(const char* name, const uint8_t* const* bytes, const int32_t* counts, int enciphered, int32_t count);
    CRegValue(const CRegValue& other);
    CRegValue(const char* name, const CRegValue& other);
    CRegValue& operator=(const CRegValue&) = delete;
    // Does not detach itself: remove it from its node first.
    ~CRegValue();

    // Null or empty becomes "<UNNAMED_VALUE>".
    void SetName(const char* name);
    // Deep assignment of kind, items, name and compare mode; the owner stays.
    void Copy(const CRegValue& other);
    // Checks the first part of the path against this value's name, then descends into the
    // first node of a key value.
    CRegValue* FindPath(const char* path, int nearest);
    // 1 when equal (names by mode: 1 exact, else case-insensitive; texts always exact; an
    // absent text equals an empty one, as both are stored alike).
    static int Equals(const CRegValue* a, const CRegValue* b, uint32_t mode);
    void Sort();
    // Path of names from the top of the tree, joined by backslashes (without this value's own
    // name when includeSelf is 0). Written with its zero when size exceeds the length; returns
    // the length, -3 for no value.
    static int GetPath(const CRegValue* value, char* buf, int size, int includeSelf);
    std::string GetPath(int includeSelf) const;

    CRegNode* GetOwner() const { return m_Owner; }
    RegTreeRoot GetRoot();
    uint32_t GetCompareMode() const;
    void SetCompareMode(uint32_t mode);

    int32_t GetKind() const { return m_Kind; }
    int32_t GetCount() const;
    // Null while the value was never named.
    const char* GetName() const { return m_HasName ? m_Name.c_str() : nullptr; }
    bool IsUnnamed() const { return m_HasName && m_Name == kRegUnnamedValue; }

    // Items; null or 0 outside the range or for another kind.
    CRegNode* GetNode(int32_t i) const;
    int32_t GetInt(int32_t i) const;
    // Null for an absent text.
    const char* GetStr(int32_t i) const;
    const RegBinItem* GetBin(int32_t i) const;
    // Item lists to change in place (the kind stays).
    std::vector<int32_t>& Ints() { return m_Ints; }
    std::vector<std::optional<std::string>>& Strs() { return m_Strs; }
    std::vector<RegBinItem>& Bins() { return m_Bins; }

    // Registry form (Win32 codes). Reads the value name, or a subkey of that name as a key
    // value, of the open key (below subPath when given).
    uint32_t ReadReg(hvk::platform::RegKey key, const char* subPath, const char* name, const char* keyText = nullptr,
        int keyLen = 0, uint32_t* cipherMode = nullptr, uint32_t extraAccess = 0);
    uint32_t WriteReg(hvk::platform::RegKey key, const char* subPath, const char* keyText = nullptr, int keyLen = 0,
        uint32_t cipherMode = 0, uint32_t extraAccess = 0) const;
    uint32_t Validate() const;

    // Stream form of one value record; enciphered items use cipherMode.
    int64_t Save(uint8_t* buf, int64_t size, FILE* f, const char* keyText, int keyLen, uint32_t cipherMode) const;
    int64_t Load(const uint8_t* buf, int64_t size, FILE* f, const char* keyText, int keyLen, uint32_t cipherMode);
    int64_t GetStreamSize(const char* keyText, int keyLen, uint32_t cipherMode) const;
    int64_t TransferBuf(int save, uint8_t* buf, int64_t size, const char* keyText, int keyLen, uint32_t cipherMode);
    int64_t TransferFile(int save, FILE* f, const char* keyText, int keyLen, uint32_t cipherMode);

    // Text of this value at a level of the dump.
    int64_t GetText(char* out, int64_t outSize, int level, int sort);
    void AppendText(std::string& out, int level, int sort) const;

    // Values whose data is a secret (saved passwords): dumps show "(secret, N bytes)" in place
    // of their data. Names compare case-insensitively.
    static void AddSecretName(std::string_view name);
    static bool IsSecretName(std::string_view name);

    // Internal steps shared with CRegNode.
    int64_t LoadRecord(
        const uint8_t* data, int64_t size, const char* keyText, int keyLen, uint32_t cipherMode, int depth);
    void SetOwner(CRegNode* owner) { m_Owner = owner; }
    void SetKindEmpty();
    void AdoptNode(std::unique_ptr<CRegNode> node);

private:
    void FreeItems();

    int32_t m_Kind = kRegKindEmpty;
    std::string m_Name;
    bool m_HasName = false;
    std::vector<std::unique_ptr<CRegNode>> m_Nodes;
    std::vector<int32_t> m_Ints;
    std::vector<std::optional<std::string>> m_Strs;
    std::vector<RegBinItem> m_Bins;
    CRegNode* m_Owner = nullptr;
    uint32_t m_CompareMode = 1;
};

// Stored form of an enciphered item. Mode 0: the plain bytes. Mode 1: DES of a block holding a
// 4-byte big-endian count, the bytes and zeros up to a multiple of 8, under the first 8 bytes
// of keyText (zeros when there is none). Return the stored (plain) count, -2 for another mode,
// -1 for a stored block that cannot be one.
int32_t EncipherItem(const uint8_t* plain, int32_t count, std::vector<uint8_t>& out, const char* keyText, int keyLen,
    uint32_t cipherMode);
int32_t DecipherItem(const uint8_t* stored, int32_t count, std::vector<uint8_t>& out, const char* keyText, int keyLen,
    uint32_t cipherMode);
