// The registry form of value trees: one value per registry value (or subkey), with multi-item
// and byte-block values in REG_BINARY behind a 10-byte typed header.
#include "RegNode.h"
#include "RegTreeNames.h"
#include "RegValue.h"
#include "Win32Error.h"

#include <algorithm>
#include <cstring>

namespace hp = hvk::platform;

namespace {

// Marks data in the typed form; DecodeBinary keeps binary data that does not start with it as one
// raw item.
constexpr uint32_t kMagic = 0x68967916;
constexpr uint32_t kWriteAccess = hp::kKeyRead | hp::kKeySetValue | hp::kKeyCreateSubKey;

// Closes the key on every way out of a scope. Code that closes earlier must set key to null, so
// that the destructor does not pass on a handle that is already closed.
struct KeyCloser {
    hp::RegKey key = nullptr;
    ~KeyCloser() { hp::RegCloseKey(key); }
};

void PutBe32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    RegStoreBe32(out.data() + at, v);
}

// Writes the 10 bytes DecodeBinary expects: marker at 0, kind at 4, cipher mode at 5, item count
// at 6. Numbers are big-endian; kind and mode have one byte each.
void PutHeader(std::vector<uint8_t>& out, int32_t kind, uint32_t cipherMode, int32_t count)
{
    PutBe32(out, kMagic);
    out.push_back(static_cast<uint8_t>(kind));
    out.push_back(static_cast<uint8_t>(cipherMode));
    PutBe32(out, static_cast<uint32_t>(count));
}

std::string JoinPath(const char* subPath, const std::string& name)
{
    // Without a sub path the name stands alone, since a path with a leading backslash would not
    // name the same key.
    if (subPath && *subPath)
        return std::string(subPath) + '\\' + name;
    return name;
}

} // namespace

uint32_t CRegValue::Validate() const
{
    if (!m_HasName || m_Name.empty())
        return hp::kErrInvalidData;
    switch (m_Kind) {
    case kRegKindKey:
        // A registry subkey can stand for one node only, while the stream form also carries key
        // values with no node or several.
        if (m_Nodes.size() != 1 || !m_Nodes[0])
            return hp::kErrInvalidData;
        return m_Nodes[0]->Validate();
    case kRegKindInt:
    case kRegKindStr:
    case kRegKindBin:
    case kRegKindBinx: return hp::kErrSuccess;
    default:
        // A value without data has no stored form; refusing it keeps the write whole.
        return hp::kErrInvalidData;
    }
}

uint32_t CRegNode::Validate() const
{
    for (RegValueLink* l = m_First; l; l = l->next)
        if (l->value)
            if (uint32_t err = l->value->Validate(); err != hp::kErrSuccess)
                return err;
    return hp::kErrSuccess;
}

// Calls itself for each subkey before deleting it, because the registry refuses to delete a key
// that still has subkeys. The first error ends the work and leaves the remaining subkeys in place;
// undoing what was deleted is up to the caller's transaction.
uint32_t CRegNode::DeleteSubKeys(hp::RegKey key, uint32_t extraAccess)
{
    if (!key)
        return hp::kErrInvalidParameter;
    for (;;) {
        std::string name;
        // The index stays 0 because each round deletes the key it found, which moves the next one
        // to the front. Counting up would skip every second key.
        uint32_t err = hp::RegEnumKey(key, 0, &name);
        if (err == hp::kErrNoMoreItems)
            return hp::kErrSuccess;
        if (err != hp::kErrSuccess)
            return err;
        KeyCloser sub;
        err = hp::RegOpenKey(key, name.c_str(), extraAccess | kWriteAccess, &sub.key);
        if (err != hp::kErrSuccess)
            return err;
        err = DeleteSubKeys(sub.key, extraAccess);
        // Closed before the deletion, since a deleted registry key lives on until its last handle
        // is closed.
        hp::RegCloseKey(sub.key);
        sub.key = nullptr;
        if (err != hp::kErrSuccess)
            return err;
        err = hp::RegDeleteKey(key, name.c_str());
        if (err != hp::kErrSuccess)
            return err;
    }
}

uint32_t CRegNode::WriteReg(hp::RegKey root, const char* path, const char* keyText, int keyLen, uint32_t extraAccess)
{
    // Checked before anything is opened, so a tree that cannot be stored leaves the registry
    // untouched.
    if (uint32_t err = Validate(); err != hp::kErrSuccess)
        return err;
    if (!root || !path)
        return hp::kErrInvalidParameter;
    // The whole tree goes in one transaction (nested writes of subkeys join it), so a write
    // that fails half-way leaves the key as it was instead of deleted or half-filled.
    hp::RegTransaction tx(root);
    uint32_t err = tx.Begin();
    if (err != hp::kErrSuccess)
        return err;
    KeyCloser key;
    bool created = false;
    err = hp::RegCreateKey(root, path, kWriteAccess | extraAccess, &key.key, &created);
    // DeleteSubKeys removes subkeys only. The old values go with the key itself, which is why it
    // is deleted and created again; a key that was just created is empty and skips this.
    if (err == hp::kErrSuccess && !created) {
        // The written key holds exactly the tree: what it held before goes.
        err = DeleteSubKeys(key.key, extraAccess);
        hp::RegCloseKey(key.key);
        key.key = nullptr;
        if (err == hp::kErrSuccess)
            err = hp::RegDeleteKey(root, path);
        if (err == hp::kErrSuccess)
            err = hp::RegCreateKey(root, path, kWriteAccess | extraAccess, &key.key);
    }
    // Each value gets the cipher mode of this node, and a key value comes back into
    // CRegNode::WriteReg one level down, where that node's own mode applies. The first error ends
    // the loop and leads to the rollback.
    for (RegValueLink* l = m_First; err == hp::kErrSuccess && l; l = l->next)
        if (l->value)
            err = l->value->WriteReg(key.key, nullptr, keyText, keyLen, m_CipherMode, 0);
    if (err != hp::kErrSuccess) {
        tx.Rollback();
        return err;
    }
    return tx.Commit();
}

// Turns one value into a registry type and its bytes and writes them with a single call at the
// end, so a failure while the data is built has written nothing. A key value goes to its node
// instead, which makes the subkey.
uint32_t CRegValue::WriteReg(hp::RegKey key, const char* subPath, const char* keyText, int keyLen, uint32_t cipherMode,
    uint32_t extraAccess) const
{
    if (!key)
        return hp::kErrInvalidParameter;
    if (uint32_t err = Validate(); err != hp::kErrSuccess)
        return err;
    if (m_Kind == kRegKindKey)
        return m_Nodes[0]->WriteReg(key, JoinPath(subPath, m_Name).c_str(), keyText, keyLen, extraAccess);

    uint32_t type = hp::kRegBinary;
    std::vector<uint8_t> data;
    const int32_t count = GetCount();
    switch (m_Kind) {
    case kRegKindInt:
        // One number becomes a plain REG_DWORD, low byte first: 0x01020304 is stored as 04 03 02
        // 01. Any other count, zero included, takes the typed header with big-endian numbers, so
        // three numbers need 10 + 12 = 22 bytes.
        if (count == 1) {
            type = hp::kRegDword;
            const auto v = static_cast<uint32_t>(m_Ints[0]);
            data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        } else {
            PutHeader(data, kRegKindInt, 0, count);
            for (int32_t n : m_Ints)
                PutBe32(data, static_cast<uint32_t>(n));
        }
        break;
    case kRegKindStr:
        // Each text ends with a zero, and a list gets one more to close it: "a" and "bc" give 61
        // 00 62 63 00 00. A null text leaves only its zero and so reads back as an empty one.
        type = count <= 1 ? hp::kRegSz : hp::kRegMultiSz;
        for (const auto& s : m_Strs) {
            if (s)
                data.insert(data.end(), s->begin(), s->end());
            data.push_back(0);
        }
        if (count > 1)
            data.push_back(0);
        break;
    case kRegKindBin:
        // These items are stored as they are; the mode in the header is not used when they are
        // read back.
        PutHeader(data, kRegKindBin, cipherMode, count);
        for (const auto& b : m_Bins) {
            PutBe32(data, static_cast<uint32_t>(b.Count()));
            data.insert(data.end(), b.bytes.begin(), b.bytes.end());
        }
        break;
    case kRegKindBinx: {
        PutHeader(data, kRegKindBinx, cipherMode, count);
        std::vector<uint8_t> stored;
        for (const auto& b : m_Bins) {
            // The length written in front is that of the stored form, not of the plain bytes.
            // Under mode 1 a 5-byte item becomes 16 bytes, so a value with this one item takes 10
            // + 4 + 16 = 30 bytes.
            const int32_t n = EncipherItem(b.bytes.data(), b.Count(), stored, keyText, keyLen, cipherMode);
            if (n < 0)
                return hp::kErrInvalidData;
            PutBe32(data, static_cast<uint32_t>(n));
            data.insert(data.end(), stored.begin(), stored.end());
        }
        break;
    }
    default: return hp::kErrInvalidData;
    }

    KeyCloser sub;
    hp::RegKey target = key;
    if (subPath && *subPath) {
        if (uint32_t err = hp::RegCreateKey(key, subPath, kWriteAccess | extraAccess, &sub.key); err != hp::kErrSuccess)
            return err;
        target = sub.key;
    }
    // The unnamed value of a tree is the default value of a registry key, which the registry
    // addresses by an empty name.
    const char* name = IsUnnamed() ? "" : m_Name.c_str();
    return hp::RegSetValue(target, name, type, data.data(), static_cast<uint32_t>(data.size()));
}

// Adds what the key holds to the values already in the node, replacing those of the same name.
// Values read before an error stay in the node, so a caller that needs all or nothing has to
// discard it on failure.
uint32_t CRegNode::ReadReg(hp::RegKey root, const char* path, const char* keyText, int keyLen, uint32_t extraAccess)
{
    if (!root || !path)
        return hp::kErrInvalidParameter;
    KeyCloser key;
    uint32_t err = hp::RegOpenKey(root, path, hp::kKeyRead | extraAccess, &key.key);
    if (err != hp::kErrSuccess)
        return err;
    std::string name;
    for (uint32_t i = 0; err == hp::kErrSuccess; ++i) {
        err = hp::RegEnumKey(key.key, i, &name);
        if (err != hp::kErrSuccess)
            break;
        auto v = std::make_unique<CRegValue>();
        const uint32_t verr = v->ReadReg(key.key, nullptr, name.c_str(), keyText, keyLen, nullptr, 0);
        if (verr == hp::kErrFileNotFound || verr == hp::kErrAccessDenied)
            continue; // an inaccessible subkey is left out
        if (verr != hp::kErrSuccess) {
            err = verr;
            break;
        }
        Add(std::move(v));
    }
    // Running out of items is the normal end of the first loop; the code must be reset or the loop
    // over the values would not start.
    if (err == hp::kErrNoMoreItems)
        err = hp::kErrSuccess;
    for (uint32_t i = 0; err == hp::kErrSuccess; ++i) {
        err = hp::RegEnumValue(key.key, i, &name, nullptr, nullptr);
        if (err != hp::kErrSuccess)
            break;
        auto v = std::make_unique<CRegValue>();
        uint32_t cipherMode = 0;
        err = v->ReadReg(key.key, nullptr, name.c_str(), keyText, keyLen, &cipherMode, 0);
        if (err != hp::kErrSuccess)
            break;
        // The registry keeps the mode with each enciphered value, the tree keeps it per node, so
        // the last one read decides. Zero leaves the node's mode alone, as other kinds report
        // none.
        if (cipherMode)
            m_CipherMode = cipherMode;
        Add(std::move(v));
    }
    if (err == hp::kErrNoMoreItems)
        err = hp::kErrSuccess;
    SetCompareMode(0);
    return err;
}

namespace {

// Decodes REG_BINARY data; false for a typed header of an unknown kind or an enciphered item
// that cannot be deciphered. Data that is not in the typed form becomes one raw item.
uint32_t DecodeBinary(const std::vector<uint8_t>& data, const char* keyText, int keyLen, int32_t* kind,
    std::vector<int32_t>& ints, std::vector<RegBinItem>& bins, uint32_t* cipherMode)
{
    const int64_t size = static_cast<int64_t>(data.size());
    const uint8_t* p = data.data();
    // The fallback for data written by other programs: all bytes, marker included, become a single
    // item, so nothing of them is lost.
    auto raw = [&] {
        *kind = kRegKindBin;
        ints.clear();
        bins.clear();
        bins.push_back(RegBinItem {data});
        return hp::kErrSuccess;
    };
    // Five bytes are the least that hold the marker and the kind. The size is tested first because
    // empty data has no bytes to load.
    if (size < 5 || RegLoadBe32(p) != kMagic)
        return raw();
    const uint8_t k = p[4];
    if (k != kRegKindInt && k != kRegKindBin && k != kRegKindBinx)
        return hp::kErrInvalidData;
    if (size < 10)
        return raw();
    const auto count = static_cast<int32_t>(RegLoadBe32(p + 6));
    if (count < 0)
        return raw();
    // The size must fit exactly: a count of 3 asks for 22 bytes, and 21 or 23 make it raw data.
    // The product is formed in 64 bits so that a huge count cannot wrap around to a matching size.
    if (k == kRegKindInt) {
        if (size != 10 + 4 * static_cast<int64_t>(count))
            return raw();
        ints.clear();
        for (int32_t i = 0; i < count; ++i)
            ints.push_back(static_cast<int32_t>(RegLoadBe32(p + 10 + 4 * i)));
        *kind = kRegKindInt;
        return hp::kErrSuccess;
    }
    const uint32_t mode = p[5];
    std::vector<RegBinItem> items;
    int64_t pos = 10;
    // Walks the length-prefixed items and checks each against the bytes left, so a large count
    // ends as soon as the data does. A negative length reads as an empty item.
    for (int32_t i = 0; i < count; ++i) {
        if (size - pos < 4)
            return raw();
        const auto len = static_cast<int32_t>(RegLoadBe32(p + pos));
        pos += 4;
        const int64_t n = len > 0 ? len : 0;
        if (size - pos < n)
            return raw();
        items.push_back(RegBinItem {std::vector<uint8_t>(p + pos, p + pos + n)});
        pos += n;
    }
    // Bytes behind the last item mean the data only looked like the typed form.
    if (pos != size)
        return raw();
    // Here the layout has already matched, so an item that cannot be deciphered is an error and
    // not raw data. The results are handed over only after all items succeeded.
    if (k == kRegKindBinx) {
        std::vector<uint8_t> plain;
        for (auto& item : items) {
            if (DecipherItem(item.bytes.data(), item.Count(), plain, keyText, keyLen, mode) < 0)
                return hp::kErrInvalidData;
            item.bytes.swap(plain);
        }
        if (cipherMode)
            *cipherMode = mode;
    }
    *kind = k;
    bins = std::move(items);
    return hp::kErrSuccess;
}

} // namespace

uint32_t CRegValue::ReadReg(hp::RegKey key, const char* subPath, const char* name, const char* keyText, int keyLen,
    uint32_t* cipherMode, uint32_t extraAccess)
{
    if (!key || !name)
        return hp::kErrInvalidParameter;
    // A registry key name cannot contain a backslash; as part of a path it would lead to a deeper
    // key than the one meant.
    if (std::strchr(name, '\\'))
        return hp::kErrFileNotFound;
    SetName(name);
    // The name is tried as a subkey first, so a subkey wins over a registry value of the same
    // name. The empty name, the key's default value, skips this.
    if (*name) {
        const std::string path = JoinPath(subPath, name);
        KeyCloser sub;
        const uint32_t err = hp::RegOpenKey(key, path.c_str(), hp::kKeyRead | extraAccess, &sub.key);
        if (err == hp::kErrSuccess) {
            hp::RegCloseKey(sub.key);
            sub.key = nullptr;
            auto node = std::make_unique<CRegNode>();
            if (uint32_t nerr = node->ReadReg(key, path.c_str(), keyText, keyLen, extraAccess); nerr != hp::kErrSuccess)
                return nerr;
            // The old items go only after the subtree was read completely; a failed read keeps
            // them, although the name is already the new one.
            FreeItems();
            AdoptNode(std::move(node));
            return hp::kErrSuccess;
        }
        // These two codes mean there is no such subkey, and the read goes on to the registry value
        // of that name.
        if (err != hp::kErrFileNotFound && err != hp::kErrInvalidHandle)
            return err;
    }
    KeyCloser sub;
    hp::RegKey target = key;
    if (subPath && *subPath) {
        if (uint32_t err = hp::RegOpenKey(key, subPath, hp::kKeyRead | extraAccess, &sub.key); err != hp::kErrSuccess)
            return err;
        target = sub.key;
    }
    uint32_t type = 0;
    std::vector<uint8_t> data;
    uint32_t err = hp::RegGetValue(target, name, &type, &data);
    if (err == hp::kErrSuccess) {
        int32_t kind = kRegKindBin;
        std::vector<int32_t> ints;
        std::vector<std::optional<std::string>> strs;
        std::vector<RegBinItem> bins;
        switch (type) {
        case hp::kRegDword: {
            uint32_t v = 0;
            // Puts the number together low byte first. Shorter data leaves the upper bytes zero:
            // 01 02 gives 0x0201, which is 513.
            for (size_t i = 0; i < data.size() && i < 4; ++i)
                v |= uint32_t(data[i]) << (8 * i);
            kind = kRegKindInt;
            ints.push_back(static_cast<int32_t>(v));
            break;
        }
        case hp::kRegSz:
        // An expandable text is taken with its variables unexpanded. The kind does not record the
        // difference, so writing the value again gives REG_SZ.
        case hp::kRegExpandSz: {
            const auto zero = std::find(data.begin(), data.end(), uint8_t(0));
            kind = kRegKindStr;
            strs.emplace_back(std::string(data.begin(), zero));
            break;
        }
        case hp::kRegMultiSz: {
            kind = kRegKindStr;
            if (data.empty())
                strs.emplace_back(std::string());
            // Stopping one byte early leaves out the zero that closes the list, while empty texts
            // inside it survive: 61 00 00 62 00 00 gives "a", "" and "b".
            for (size_t pos = 0; pos + 1 < data.size();) {
                const auto from = data.begin() + static_cast<std::ptrdiff_t>(pos);
                const auto zero = std::find(from, data.end(), uint8_t(0));
                strs.emplace_back(std::string(from, zero)); // a last text without its zero ends the data
                pos = static_cast<size_t>(zero - data.begin()) + 1;
            }
            break;
        }
        case hp::kRegBinary: err = DecodeBinary(data, keyText, keyLen, &kind, ints, bins, cipherMode); break;
        default: {
            RegBinItem item;
            static const char kType[] = "type=";
            static const char kValue[] = "value=";
            // Types without a kind of their own are kept as one labelled item. A REG_QWORD, type
            // 11, becomes "type=", 0B 00 00 00, "value=" and its 8 bytes, 23 in all. The lengths 5
            // and 6 leave out the closing zeros of the labels.
            item.bytes.insert(item.bytes.end(), kType, kType + 5);
            for (int i = 0; i < 4; ++i)
                item.bytes.push_back(static_cast<uint8_t>(type >> (8 * i)));
            item.bytes.insert(item.bytes.end(), kValue, kValue + 6);
            item.bytes.insert(item.bytes.end(), data.begin(), data.end());
            bins.push_back(std::move(item));
            break;
        }
        }
        if (err == hp::kErrSuccess) {
            // Replaced only after decoding succeeded, so a damaged value does not wipe what this
            // object held.
            FreeItems();
            m_Kind = kind;
            m_Ints = std::move(ints);
            m_Strs = std::move(strs);
            m_Bins = std::move(bins);
        }
    }
    // Only a read that opened subPath switches the compare mode here; CRegNode::ReadReg passes no
    // sub path and sets the mode once at its end.
    if (sub.key)
        SetCompareMode(0);
    return err;
}
