// The option profile store: every setting of the player is a named option kept in registry
// value trees organised in profiles: a common tree of numbered profiles, a per-user tree and
// a tree of command-line overrides in memory. Lookups go command line, general profile
// (999999), then the active (or user) profile. Loads and saves are serialised between running
// instances by a named cross-process mutex; every operation on the trees runs under the
// store's re-entrant lock, so option reads from worker threads are safe.
//
// Option names are passed as texts; a null name counts as empty. Getters return copies.
#pragma once
#include "RegistryStore.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMessError;
class CRegNode;
class CRegValue;

// False only when the key cannot be opened for writing because access is denied; the open
// creates the key when it is missing.
bool IsRegKeyWritable(hvk::platform::RegKey root, const std::string& path);

class COptProf {
public:
    using RegKey = hvk::platform::RegKey;

    static constexpr int kGenProfileId = 999999;
    static constexpr unsigned kMutexWaitMs = 5000;
    // How long loads and saves wait for another process's options mutex (kMutexWaitMs;
    // tests shorten it and pass 0 to go back).
    static unsigned MutexWaitMs();
    static void SetMutexWaitMs(unsigned ms);

    COptProf();
    virtual ~COptProf();
    COptProf(const COptProf&) = delete;
    COptProf& operator=(const COptProf&) = delete;

    // Loading and saving.
    // Loads the common tree of root\productKey\Profiles and the user tree of
    // HKEY_CURRENT_USER\productKey\ProfileU under the options mutex; errors go to g_MessErr
    // (1460 when the mutex was not had in time).
    bool ReadRegOpt(const std::string& productKey, RegKey root, const char* startChoiceOpt = nullptr);
    // Saves both trees (the common one only when it may be written, or with force).
    bool WriteRegOpt(CMessError* err = nullptr, bool force = false);
    // Text of a registry subtree for the log (secret options hidden).
    static std::string ReadRegOptText(RegKey root, const std::string& path, bool sort, bool skipProfiles);
    // The tree dump of a registry key with subkeys, secret options hidden; returns the read's
    // code (0, or 2 for a missing key, or another error) and leaves text empty unless 0.
    static uint32_t ReadRegTreeText(RegKey root, const std::string& path, bool sort, std::string* text);
    bool CanWriteCommon();
    void SetKeyPaths(const std::string& productKey);
    // "%s\\%s_HVKOPT" of the root's short name and the path: last 258 characters, upper
    // case, backslashes as '_'.
    static std::string GetMutexName(RegKey root, const std::string& path);

    RegKey GetRootKey() const { return m_root; }
    const std::string& GetProductKeyPath() const { return m_productKey; }
    const std::string& GetCommonKeyPath() const { return m_commonKey; }
    const std::string& GetUserKeyPath() const { return m_userKey; }

    // Lookup. The pointers returned point into the trees: use them only while holding Lock().
    CRegValue* FindOpt(const char* name);
    bool IsUserOption(const char* name, bool& shared);

    // Profiles.
    int GetProfCount();
    int GetProfIdAt(int index);
    CRegNode* FindProfile(int id);
    CRegNode* FindProfileByName(const char* name);
    int GetProfIdByName(const char* name);
    int GetActiveProfId();
    CRegNode* GetActiveProfile();
    void SetActiveProf(int id);
    int GetStartupProfId();
    std::string GetProfName(int id);
    std::string GetActiveProfName();
    int GetReadProf(int id);
    CRegNode* GetProfKey(const char* keyName);
    static CRegNode* GetGenProfile(CRegNode* tree);
    CRegNode* GetGenOptions(CRegNode* tree);
    CRegNode* GetUserProfile(bool shared);
    CRegNode* GetUserProfOptions(bool shared);
    std::string GetProfilesText();

    // The store's lock (re-entrant); held by every operation on the trees.
    std::recursive_mutex& Lock() const { return m_lock; }
    // Direct access for the few callers that keep whole subtrees (device schemes, hot keys,
    // settings transfer); hold Lock() while using them.
    CRegNode* CommonTree() { return m_common.get(); }
    CRegNode* UserTree() { return m_user.get(); }
    CRegNode* CmdLineTree() { return m_cmdLine.get(); }

    // Virtual operations, in slot order.
    virtual void AnnotateDump(std::string& dump);
    virtual std::string GetOptValueText(const char* name, int32_t value);
    virtual bool IsUserOptProf(const char* name, bool& shared);
    virtual bool IsUserOpt(const char* name);
    virtual bool IsUserOptIfCommonRO(const char* name);
    virtual bool IsValidInt(const char* name, int32_t value);
    virtual bool IsValidBool(const char* name, bool value);
    virtual bool IsValidDouble(const char* name, double value);
    virtual bool IsValidStr(const char* name, const std::string& text);
    virtual bool IsValidIntArray(const char* name, const int32_t* values, int count);
    virtual bool IsValidBin(const char* name, const uint8_t* bytes, int length);
    virtual bool IsValidStrList(const char* name, const std::string* texts, int count);
    virtual bool IsValidBinList(const char* name, const std::vector<uint8_t>* blocks, int count);
    virtual void ParseCmdLine(int argc, const char* const* argv);
    virtual void CopyFrom(const COptProf& other);
    virtual bool AfterRead();

    // Typed getters: the stored value when it has the expected kind and shape and is valid,
    // else the default.
    virtual int32_t GetOptInt(const char* name);
    virtual bool GetOptBool(const char* name);
    virtual std::string GetOptStr(const char* name);
    virtual double GetOptDouble(const char* name);
    // Null buffer: the entry count; else min(count, maximum) entries copied and that count.
    virtual int GetOptIntArray(const char* name, int32_t* buffer, int maximum);
    // Exactly count entries, or the default; nothing for a null buffer or a negative count.
    virtual void GetOptIntArrayFix(const char* name, int32_t* buffer, int count);
    virtual int GetOptBin(const char* name, uint8_t* buffer, int maximum);
    virtual int GetOptStrList(const char* name, std::string* texts, int maximum);
    // Null output: the block count; else min(count, maximum) blocks and that count.
    virtual int GetOptBinList(const char* name, std::vector<std::vector<uint8_t>>* blocks, int maximum);

    // Defaults.
    virtual int32_t DefOptInt(const char* name);
    virtual bool DefOptBool(const char* name);
    virtual double DefOptDouble(const char* name);
    virtual std::string DefOptStr(const char* name);
    virtual int DefOptIntArray(const char* name, int32_t* buffer, int maximum);
    virtual void DefOptIntArrayFix(const char* name, int32_t* buffer, int count);
    virtual int DefOptBin(const char* name, uint8_t* buffer, int maximum);
    virtual int DefOptStrList(const char* name, std::string* texts, int maximum);
    virtual int DefOptBinList(const char* name, std::vector<std::vector<uint8_t>>* blocks, int maximum);

    // Whole-list conveniences over the getters (size query, then read).
    std::vector<int32_t> GetOptIntArray(const char* name);
    std::vector<uint8_t> GetOptBin(const char* name);
    std::vector<std::string> GetOptStrList(const char* name);

    // Setters: general = true writes the general profile, false the active (or user) profile.
    // Nothing reaches the registry before WriteRegOpt.
    void SetOptInt(const char* name, int32_t value, bool general = false);
    void SetOptBool(const char* name, int32_t value, bool general = false);
    void SetOptDouble(const char* name, double value, bool general = false);
    void SetOptStr(const char* name, const std::string& text, bool general = false);
    void SetOptIntArray(const char* name, const int32_t* values, int count, bool general = false);
    void SetOptBin(const char* name, const uint8_t* bytes, int length, bool general = false);
    void SetOptStrList(const char* name, const std::string* texts, int count, bool general = false);
    void SetOptStrList(const char* name, const std::vector<std::string>& texts, bool general = false)
    {
        SetOptStrList(name, texts.data(), static_cast<int>(texts.size()), general);
    }
    void DeleteOpt(const char* name, bool general = false);
    // Puts the text at the front of a text list, once, keeping at most maximum entries.
    void AddOptStrMru(
        const char* name, const std::string& text, int maximum, bool caseSensitive = true, bool general = false);
    bool HasOpt(const char* name);

    // Name of the profile asked for on the command line.
    const std::string& GetStartProfName() const { return m_startProfName; }

    // Doubles are kept as text with two decimals, written and read independent of the locale.
    static std::string FormatDouble(double value);
    static double ParseDouble(const std::string& text);

protected:
    // The command line's values (used by ParseCmdLine).
    void SetCmdLineInt(const char* name, int32_t value);
    void SetCmdLineStr(const char* name, const std::string& text);
    bool HasCmdLineValue(const char* name);
    void SetStartProfName(const std::string& name) { m_startProfName = name; }

private:
    void SetUserOptSwitches();
    void ReadUserTree();
    CRegNode* NodeForSet(const char* name, bool general);
    void SetValue(const char* name, bool general, std::unique_ptr<CRegValue> value);

    std::unique_ptr<CRegNode> m_common;
    std::string m_commonKey;
    RegKey m_root = nullptr;
    mutable std::recursive_mutex m_lock;
    std::string m_productKey;
    std::string m_userKey;
    std::unique_ptr<CRegNode> m_user;
    bool m_userSwitch1 = false, m_userSwitch2 = false, m_userSwitch3 = false;
    std::unique_ptr<CRegNode> m_cmdLine;
    std::string m_startProfName;
    int m_startChoice = 0;
};
