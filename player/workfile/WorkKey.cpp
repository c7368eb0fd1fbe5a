/*
 * Proves a password against the key block of a recording and recovers the content key from it.
 * Flags and block come in from the crypt description, Verify then fills the key, and SetPassword
 * needs that key to write the block for a new password. The same cipher call is used in both
 * directions, so what MakeBlock enciphers Verify reads back. Temporary plain copies are wiped
 * after use.
 */
#include "WorkKey.h"

#include "CryptData.h"
#include "HvkMeta.h"
#include "MessError.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

// Without an error object from the caller the key owns one, so m_pErr is not null afterwards.
CWorkKey::CWorkKey(CMessError* pErr) : m_pErr(pErr)
{
    if (!m_pErr) {
        m_ownErr = std::make_unique<CMessError>();
        m_pErr = m_ownErr.get();
    }
    Clear();
}

CWorkKey::~CWorkKey()
{
    WipeKey();
    OPENSSL_cleanse(m_block.data(), m_block.size());
}

// Clearing a string leaves its bytes in memory, so they are overwritten first, with a call the
// compiler may not optimize away.
void CWorkKey::WipeKey()
{
    if (!m_strKey.empty())
        OPENSSL_cleanse(m_strKey.data(), m_strKey.size());
    m_strKey.clear();
}

void CWorkKey::Clear()
{
    OPENSSL_cleanse(m_block.data(), m_block.size());
    m_nHaveRec = m_nHaveOve = 0;
    WipeKey();
}

// Any non-zero flag byte becomes 1. The four quarters lie back to back from kCheckRec, so one copy
// of 256 bytes takes them all.
void CWorkKey::FromCrypt(const HvkCryptInfo& info)
{
    m_nHaveRec = info.bytes[HvkCryptInfo::kHaveRec] ? 1 : 0;
    m_nHaveOve = info.bytes[HvkCryptInfo::kHaveOve] ? 1 : 0;
    std::memcpy(m_block.data(), info.bytes.data() + HvkCryptInfo::kCheckRec, m_block.size());
}

void CWorkKey::ToCrypt(HvkCryptInfo& info) const
{
    info.bytes[HvkCryptInfo::kHaveRec] = m_nHaveRec ? 1 : 0;
    info.bytes[HvkCryptInfo::kHaveOve] = m_nHaveOve ? 1 : 0;
    std::memcpy(info.bytes.data() + HvkCryptInfo::kCheckRec, m_block.data(), m_block.size());
}

void CWorkKey::FromMeta(const CHvkMeta* pMeta)
{
    if (!pMeta)
        return;
    HvkCryptInfo info;
    pMeta->GetCrypt(&info);
    FromCrypt(info);
    OPENSSL_cleanse(info.bytes.data(), info.bytes.size());
}

void CWorkKey::ToMeta(CHvkMeta* pMeta) const
{
    if (!pMeta)
        return;
    HvkCryptInfo info;
    ToCrypt(info);
    pMeta->SetCrypt(info);
    OPENSSL_cleanse(info.bytes.data(), info.bytes.size());
}

// The old key is wiped first, so a failed attempt leaves none behind. The password is right when
// it turns the check quarter into the fixed text; the key quarter is deciphered only then.
int CWorkKey::Verify(std::string_view password)
{
    WipeKey();
    if (!m_nHaveRec || password.empty())
        return 0;
    uint8_t plain[kBlock];
    CryptData_CryptOnce(password, m_block.data() + kCheckRec, plain, int32_t(kBlock));
    bool right = std::memcmp(plain, kWorkKeyCheckText.data(), kBlock) == 0;
    if (right) {
        CryptData_CryptOnce(password, m_block.data() + kPassRec, plain, int32_t(kBlock));
        m_strKey.assign(reinterpret_cast<const char*>(plain), kBlock);
    }
    OPENSSL_cleanse(plain, sizeof plain);
    return right ? 1 : 0;
}

void CWorkKey::SetPassword(std::string_view password)
{
    // A key of exactly kBlock bytes exists only after a successful Verify. The override quarters
    // stay as they are, so the override password keeps its access.
    if (password.empty() || !m_nHaveRec || m_strKey.size() != kBlock)
        return;
    CryptData_CryptOnce(password, kWorkKeyCheckText.data(), m_block.data() + kCheckRec, int32_t(kBlock));
    CryptData_CryptOnce(password, m_strKey.data(), m_block.data() + kPassRec, int32_t(kBlock));
}

std::string CWorkKey::GetStateText() const
{
    std::string s = "Recording/Override password: ";
    s += m_nHaveRec ? "on" : "off";
    s += "/";
    s += m_nHaveOve ? "on" : "off";
    s += "\r\n";
    return s;
}

void CWorkKey::MakeBlock(
    std::string_view contentKey, std::string_view recPassword, std::string_view ovePassword, HvkCryptInfo& out)
{
    out.Reset();
    uint8_t key[kBlock] = {};
    // A shorter key is filled up with zero bytes and a longer one is cut: 10 bytes are followed by
    // 54 zeros, and Verify later returns all 64.
    std::memcpy(key, contentKey.data(), std::min(contentKey.size(), kBlock));
    uint8_t* block = out.bytes.data() + HvkCryptInfo::kCheckRec;
    // An empty password leaves its flag and its two quarters as Reset set them.
    if (!recPassword.empty()) {
        out.bytes[HvkCryptInfo::kHaveRec] = 1;
        CryptData_CryptOnce(recPassword, kWorkKeyCheckText.data(), block + kCheckRec, int32_t(kBlock));
        CryptData_CryptOnce(recPassword, key, block + kPassRec, int32_t(kBlock));
    }
    if (!ovePassword.empty()) {
        out.bytes[HvkCryptInfo::kHaveOve] = 1;
        CryptData_CryptOnce(ovePassword, kWorkKeyCheckText.data(), block + kCheckOve, int32_t(kBlock));
        CryptData_CryptOnce(ovePassword, key, block + kPassOve, int32_t(kBlock));
    }
    OPENSSL_cleanse(key, sizeof key);
}

// The order decides: version 499 gives WKEY_OLD_VERSION whatever else is set, and one missing flag
// gives WKEY_NOT_PROTECTED. A sealed attachment or a running recording matters only for a wrong
// password, where either gives WKEY_WRONG_SEALED.
int WorkKeyCheckResult(const WorkKeyCheckIn& in)
{
    if (in.version < 500)
        return WKEY_OLD_VERSION;
    if (!in.haveRec || !in.haveOve)
        return WKEY_NOT_PROTECTED;
    if (in.right)
        return in.hasSealMarks ? WKEY_RIGHT_SEALED : WKEY_RIGHT;
    return (in.hasSealMarks || in.hasSealedAttach || in.online) ? WKEY_WRONG_SEALED : WKEY_WRONG;
}
