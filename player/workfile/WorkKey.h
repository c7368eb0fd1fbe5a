// The password protection of a recording: the two password flags and the 256-byte key block
// of its crypt description, and the content key text once a password has been verified.
// The content key enciphers sealed areas and sealed attachments; it is a secret and is never
// logged or shown.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CMessError;
class CHvkMeta;
struct HvkCryptInfo;

// The text every protected recording enciphers under its passwords to prove them (64
// upper-case letters and digits, fixed for every reader and writer of protected recordings).
inline constexpr std::string_view kWorkKeyCheckText
    = "WH5R67V8IOE9QF8SCP9G704J2VSE7DMQ3YJ2XF09P8OPLUF155H4EJWRDQF5T3C0";

class CWorkKey {
public:
    static constexpr size_t kBlock = 64;
    // Quarters of the key block.
    static constexpr size_t kCheckRec = 0, kCheckOve = 64, kPassRec = 128, kPassOve = 192;

    explicit CWorkKey(CMessError* pErr = nullptr);
    ~CWorkKey();
    CWorkKey(const CWorkKey&) = delete;
    CWorkKey& operator=(const CWorkKey&) = delete;

    void Clear();
    void FromMeta(const CHvkMeta* pMeta);
    void ToMeta(CHvkMeta* pMeta) const;
    void FromCrypt(const HvkCryptInfo& info);
    void ToCrypt(HvkCryptInfo& info) const;

    // 1 when the recording password is right (the content key is then set), else 0.
    int Verify(std::string_view password);
    // Re-enciphers the check block and the content key under a new recording password; only
    // after a successful Verify, so a copy never gets a block that deciphers to garbage.
    void SetPassword(std::string_view password);

    std::string GetStateText() const;
    const std::string& GetKey() const { return m_strKey; }

    // Protected: version 5.00 or later with both flags set.
    bool IsProtected(uint32_t version) const { return version >= 500 && m_nHaveRec && m_nHaveOve; }
    uint32_t HaveRec() const { return m_nHaveRec; }
    uint32_t HaveOve() const { return m_nHaveOve; }
    const std::array<uint8_t, 256>& Block() const { return m_block; }

    // Builds a fresh key block for a content key under a recording and an override password
    // (used by writers of protected recordings and by tests).
    static void MakeBlock(
        std::string_view contentKey, std::string_view recPassword, std::string_view ovePassword, HvkCryptInfo& out);

private:
    void WipeKey();

    std::array<uint8_t, 256> m_block {};
    uint32_t m_nHaveRec = 0;
    uint32_t m_nHaveOve = 0;
    std::string m_strKey;
    CMessError* m_pErr;
    std::unique_ptr<CMessError> m_ownErr;
};

// Result codes of CWorkFile::CheckWPassword.
enum : int {
    WKEY_WRONG = 0,        // wrong password, nothing sealed: the recording stays locked
    WKEY_WRONG_SEALED = 1, // wrong password, sealed content present: ask again
    WKEY_RIGHT = 2,
    WKEY_RIGHT_SEALED = 3, // right password, seal marks present
    WKEY_OLD_VERSION = 4,  // the format has no protection
    WKEY_NOT_PROTECTED = 5,
};

// The decision of CheckWPassword once the password has been verified (or not).
struct WorkKeyCheckIn {
    uint32_t version;
    bool haveRec, haveOve;
    bool right;           // Verify gave 1
    bool hasSealMarks;    // items of kinds 6 and 7 loaded
    bool hasSealedAttach; // an attachment item wants to be sealed
    bool online;          // still being recorded
};
int WorkKeyCheckResult(const WorkKeyCheckIn& in);
