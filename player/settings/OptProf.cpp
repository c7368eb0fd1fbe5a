/*
 * Keeps options in trees of registry values: a common tree, a tree for the current user and a
 * command line tree held in memory. Numbered subkeys are profiles, and a general profile holds
 * values that go before those of the active one. ReadRegOpt loads the trees and settles the active
 * profile; getters and setters then work in memory until WriteRegOpt saves. Virtual hooks route
 * options to the user tree, check values and supply defaults. A recursive lock guards the object,
 * as its methods call each other, and a named mutex guards the registry between processes.
 */
#include "OptProf.h"

#include "ErrTexts.h"
#include "MessError.h"
#include "NamedMutex.h"
#include "OptTable.h"
#include "RegAccess.h"
#include "RegNode.h"
#include "RegValue.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>

using hvk::platform::NamedMutex;
using hvk::platform::NamedMutexLock;
using hvk::platform::RegCurrentUser;
using hvk::platform::RegLocalMachine;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr unsigned IDS_DEFAULT_PROFILE = 64001;
constexpr const char* kGenProfileName = "General profile (999999)";
// The general profile is recognised by this text in some places and by kGenProfileId in others, so
// the two must change together.
constexpr const char* kGenProfileKey = "999999";

const StrTableEntry kOptStrings[] = {
    {IDS_DEFAULT_PROFILE, "DefaultProfile", nullptr},
};
// Initialising this constant registers the table, from which GetActiveProfile takes the name of a
// default profile it has to make.
const bool g_optStringsRegistered = RegisterStringTable(kOptStrings, std::size(kOptStrings));

const char* Safe(const char* s)
{
    return s ? s : "";
}

// A key name read as a profile id: decimal digits with an optional sign, nothing else.
bool ParseId(const char* text, int& id)
{
    if (!text || !*text)
        return false;
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, id);
    // The whole text must be used up: "12" is an id, "12a" and "ActiveProf" are not, nor is a
    // number too large for int. After "12a" id already holds 12, so callers may use it only when
    // the result is true.
    return r.ec == std::errc() && r.ptr == end;
}

uint64_t HKeyValue(hvk::platform::RegKey key)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
}

// ---- value tree access -------------------------------------------------------------------

std::unique_ptr<CRegValue> MakeInt(const char* name, int32_t v)
{
    return std::make_unique<CRegValue>(name, v);
}

std::unique_ptr<CRegValue> MakeInts(const char* name, const int32_t* v, int n)
{
    return std::make_unique<CRegValue>(name, v, n);
}

std::unique_ptr<CRegValue> MakeStr(const char* name, const std::string& s)
{
    return std::make_unique<CRegValue>(name, s.c_str());
}

std::unique_ptr<CRegValue> MakeStrs(const char* name, const std::string* s, int n)
{
    std::vector<const char*> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        p[static_cast<size_t>(i)] = s[i].c_str();
    return std::make_unique<CRegValue>(name, p.data(), n);
}

std::unique_ptr<CRegValue> MakeBin(const char* name, const uint8_t* b, int n)
{
    return std::make_unique<CRegValue>(name, b, n, 0);
}

// The values of a node in list order.
std::vector<CRegValue*> Values(const CRegNode* node)
{
    // The list is a snapshot of pointers, so a loop over it does not follow links while the node
    // gains values. The node still owns the values; a pointer is good only until its value is
    // removed or replaced.
    std::vector<CRegValue*> out;
    if (node)
        for (RegValueLink* l = node->GetFirst(); l; l = l->next)
            if (l->value)
                out.push_back(l->value);
    return out;
}

int ItemSize(const CRegValue* v, int i)
{
    const RegBinItem* b = v->GetBin(i);
    return b ? b->Count() : 0;
}

const uint8_t* ItemBytes(const CRegValue* v, int i)
{
    const RegBinItem* b = v->GetBin(i);
    return b && !b->bytes.empty() ? b->bytes.data() : nullptr;
}

CRegValue* Find(CRegNode* node, const char* name)
{
    // Accepting a null node lets lookups be chained, as in Find(FindProfile(id), "NameProf"),
    // without a test between the steps.
    return node ? node->Find(name) : nullptr;
}

void Add(CRegNode* node, std::unique_ptr<CRegValue> v)
{
    // Without a node the value is simply destroyed. The setters count on Add to put the new value
    // in place of an earlier one of the same name.
    if (node)
        node->Add(std::move(v));
}

// The kinds used here are 0 for a subkey, 1 for integers, 2 for texts and 3 for binary blocks. An
// option of the wrong kind is treated by the getters as if it were missing.
int Kind(const CRegValue* v)
{
    return v->GetKind();
}

int Count(const CRegValue* v)
{
    return v->GetCount();
}

CRegNode* KeyNode(CRegValue* v)
{
    return v && Kind(v) == 0 && Count(v) >= 1 ? v->GetNode(0) : nullptr;
}

// The subkey of that name, created empty when missing (a value of that name of another kind
// is replaced).
CRegNode* SubKey(CRegNode* node, const char* name)
{
    if (!node)
        return nullptr;
    if (CRegNode* sub = KeyNode(node->Find(name)))
        return sub;
    CRegNode empty;
    node->Add(std::make_unique<CRegValue>(name, empty));
    // Looked up again so that the pointer returned belongs to the tree and not to the local node,
    // which ends with this function.
    return KeyNode(node->Find(name));
}

bool FirstInt(CRegValue* v, int32_t& out)
{
    // On failure out keeps its value, so callers set their fallback beforehand or test the result.
    if (!v || Kind(v) != 1 || Count(v) < 1)
        return false;
    out = v->GetInt(0);
    return true;
}

std::string TextItem(CRegValue* v, int i)
{
    const char* s = v->GetStr(i);
    return s ? s : "";
}

std::string NodeText(CRegNode* node, bool sort, bool withKeys)
{
    return node ? node->GetText(sort ? 1 : 0, withKeys ? 1 : 0) : std::string();
}

// Dumps never show saved passwords: the value tree prints their size only.
void RegisterSecretNames()
{
    static std::once_flag once;
    // Names are registered once per process. The constructor does it, and the dump functions do it
    // again because they can print a tree that no option object has loaded.
    std::call_once(once, [] {
        for (const OptDef& d : AllOptDefs())
            if (d.IsSecret())
                for (const std::string& n : OptDefNames(d))
                    CRegValue::AddSecretName(n);
    });
}

// The dump is made from a copy, so sorting it leaves the store's order alone.
std::string MaskedText(CRegNode* node, bool sort, bool withKeys)
{
    if (!node)
        return {};
    RegisterSecretNames();
    CRegNode copy(*node);
    return NodeText(&copy, sort, withKeys);
}

std::string Bracket(const std::string& s)
{
    return BracketLine(s.c_str());
}

} // namespace

bool IsRegKeyWritable(hvk::platform::RegKey root, const std::string& path)
{
    // A private error object that does not log: a read-only store is an answer, not an error.
    CMessError quiet(1);
    CRegAccess access(&quiet);
    if (access.Open(root, path.c_str(), KEY_READ | KEY_WRITE))
        return true;
    // Only code 5, access denied, means read-only. Other failures answer true, so a save is still
    // tried and WriteReg reports what is really wrong.
    return quiet.GetCode() != 5;
}

// ---- construction ------------------------------------------------------------------------

COptProf::COptProf() : m_common(std::make_unique<CRegNode>()), m_cmdLine(std::make_unique<CRegNode>())
{
    (void)g_optStringsRegistered;
    // m_user stays null until ReadUserTree runs. Until then IsUserOption answers false and stored
    // options are looked up in the common tree alone.
    RegisterSecretNames();
    m_common->SetCompareMode(0);
    m_cmdLine->SetCompareMode(0);
}

COptProf::~COptProf() = default;

void COptProf::SetKeyPaths(const std::string& productKey)
{
    // An empty key clears all three paths; WriteRegOpt then has nothing to do and reports success,
    // and CanWriteCommon answers false.
    if (productKey.empty()) {
        m_productKey.clear();
        m_commonKey.clear();
        m_userKey.clear();
        return;
    }
    m_productKey = productKey;
    m_commonKey = productKey + "\\Profiles";
    m_userKey = productKey + "\\ProfileU";
}

namespace {
// Shared by all option objects of the process and atomic because it is read and set without
// m_lock. Zero stands for the built-in kMutexWaitMs, so setting 0 restores that time.
std::atomic<unsigned> g_MutexWaitMs {0};
} // namespace

unsigned COptProf::MutexWaitMs()
{
    const unsigned ms = g_MutexWaitMs.load();
    return ms ? ms : kMutexWaitMs;
}

void COptProf::SetMutexWaitMs(unsigned ms)
{
    g_MutexWaitMs.store(ms);
}

std::string COptProf::GetMutexName(RegKey root, const std::string& path)
{
    // Processes that use the same key must arrive at the same name. A path "Software\Abc\Profiles"
    // ends up as "SOFTWARE_ABC_PROFILES_HVKOPT" behind the short name of the root.
    std::string name = std::string(Safe(RegRootKeyShortName(HKeyValue(root)))) + "\\" + path + "_HVKOPT";
    // Cut from the front, since the end tells the keys apart and carries the suffix: a name of 300
    // characters loses its first 42.
    if (name.size() > 258)
        name.erase(0, name.size() - 258);
    for (char& c : name) {
        // Registry paths ignore case while mutex names do not, so two spellings of one path must
        // give one name. Backslashes go because Windows reserves them in mutex names for the
        // namespace prefix.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c == '\\')
            c = '_';
    }
    return name;
}

bool COptProf::CanWriteCommon()
{
    if (!m_root || m_productKey.empty())
        return false;
    // The test opens the product key itself, not the "Profiles" key below it.
    return IsRegKeyWritable(m_root, m_productKey);
}

void COptProf::SetUserOptSwitches()
{
    m_userSwitch1 = true;
    m_userSwitch2 = true;
    // The third switch moves some options to the user tree when the common store lies in the local
    // machine root and this account cannot write there. It needs m_root and m_productKey, so both
    // must be set first, and it is worked out at loading, not at each lookup.
    m_userSwitch3 = m_root == RegLocalMachine() && !CanWriteCommon();
}

// ---- loading and saving ------------------------------------------------------------------

bool COptProf::ReadRegOpt(const std::string& productKey, RegKey root, const char* startChoiceOpt)
{
    // The object's lock is taken before the named mutex, here and in WriteRegOpt. Keep that order,
    // since the opposite one could leave two threads waiting for each other.
    Guard g(m_lock);
    SetKeyPaths(productKey);
    m_root = root;
    {
        // The inner block gives the mutex back as soon as both trees are read. Choosing the
        // profile afterwards touches memory only and need not hold up other processes.
        NamedMutex mutex(GetMutexName(root, m_commonKey));
        NamedMutexLock held(mutex, MutexWaitMs());
        if (!held.Owns()) {
            g_MessErr.SetError("LWE1B1PIKG5IOG3", held.Result(), {}, Bracket(mutex.Name()));
            return false;
        }
        g_MessErr.Prot("ReadRegOpt[" + mutex.Name() + "]\r\n", true, false);

        m_common = std::make_unique<CRegNode>();
        const uint32_t rc = m_common->ReadReg(root, m_commonKey.c_str());
        m_common->SetCompareMode(0);
        // Code 2, key not found, is normal on a first start and leaves an empty tree that the
        // defaults fill in for.
        if (rc != 0 && rc != 2) {
            g_MessErr.SetError("RZK7VW47FGGSBNA", rc, {}, Bracket(m_commonKey) + HKeyText(HKeyValue(root)));
            return false;
        }
        // An error in the user tree is recorded but does not fail the load.
        ReadUserTree();
    }

    // This option is read while the stored active profile is still in force, before the choice
    // below can change it. Without an option name m_startChoice keeps the value it had.
    if (startChoiceOpt && *startChoiceOpt)
        m_startChoice = GetOptBool(startChoiceOpt) ? 1 : 0;
    bool chosen = false;
    if (m_startChoice && !m_startProfName.empty()) {
        const int b = GetProfIdByName(m_startProfName.c_str());
        // A lookup by name can also hit the general profile, which must not become the active one.
        if (b != -1 && b != kGenProfileId) {
            SetActiveProf(b);
            chosen = true;
        }
    }
    // The stored startup profile counts only if the start name gave nothing. GetStartupProfId can
    // return -1 or -2; both fail the test for b >= 0 and leave the active profile as it was.
    if (m_startChoice && !chosen) {
        const int b = GetStartupProfId();
        if (b >= 0 && b != kGenProfileId && FindProfile(b))
            SetActiveProf(b);
    }
    // Called for its side effect: from here on "ActiveProf" names a profile that exists, made new
    // if need be, before AfterRead runs.
    GetActiveProfile();
    if (!AfterRead()) {
        g_MessErr.AddPoint("SCOHYQF4BJ67U91");
        return false;
    }
    return true;
}

void COptProf::ReadUserTree()
{
    // The switches come first, and m_user is then set even if the key is missing or unreadable, so
    // user options have a tree to go to in either case.
    SetUserOptSwitches();
    m_user = std::make_unique<CRegNode>();
    const uint32_t rc = m_user->ReadReg(RegCurrentUser(), m_userKey.c_str());
    m_user->SetCompareMode(0);
    if (rc != 0 && rc != 2)
        g_MessErr.SetError("Z0JLEPN07BT1ML6", rc, {}, Bracket(m_userKey));
}

bool COptProf::WriteRegOpt(CMessError* err, bool force)
{
    Guard g(m_lock);
    // An object that was never given a store has nothing to save, which counts as success.
    if (!m_root || m_commonKey.empty())
        return true;
    CMessError& e = err ? *err : g_MessErr;
    NamedMutex mutex(GetMutexName(m_root, m_commonKey));
    NamedMutexLock held(mutex, MutexWaitMs());
    if (!held.Owns()) {
        e.SetError("LXLE5NS3H6RDBSE", held.Result(), {}, Bracket(mutex.Name()));
        return false;
    }
    e.Prot("WriteRegOpt[" + mutex.Name() + "]\r\n", true, false);
    bool ok = true;
    // A common store that is read-only is skipped without an error, since ordinary users may lack
    // the right to write it; force tries it regardless.
    if (force || CanWriteCommon()) {
        const uint32_t rc = m_common->WriteReg(m_root, m_commonKey.c_str());
        if (rc != 0) {
            e.SetError("7BPMSXEP5EIUGFE", rc, {}, Bracket(m_commonKey) + HKeyText(HKeyValue(m_root)));
            ok = false;
        }
    }
    // The user tree is written even after the common one failed, so one error does not cost the
    // user's own settings too. The result is true only if neither write failed.
    if (m_user) {
        const uint32_t rc = m_user->WriteReg(RegCurrentUser(), m_userKey.c_str());
        if (rc != 0) {
            e.SetError("J8GL62LY17IXTZ8", rc, {}, Bracket(m_userKey));
            ok = false;
        }
    }
    return ok;
}

std::string COptProf::ReadRegOptText(RegKey root, const std::string& path, bool sort, bool skipProfiles)
{
    RegisterSecretNames();
    std::string text;
    NamedMutex mutex(GetMutexName(root, path));
    NamedMutexLock held(mutex, MutexWaitMs());
    // If the mutex is not obtained, its wait result takes the place of the registry code in the
    // error line at the end.
    uint32_t rc = held.Result();
    if (held.Owns()) {
        text += "ReadRegOpt[" + mutex.Name() + "]\r\n";
        CRegNode tree;
        rc = tree.ReadReg(root, path.c_str());
        if (rc == 0 || rc == 2) {
            // Given the product key as path, this leaves out the "Profiles" subtree that
            // SetKeyPaths places below it.
            if (skipProfiles)
                tree.Remove("Profiles", true);
            text += MaskedText(&tree, sort, true);
            return text;
        }
    }
    char line[64];
    std::snprintf(line, sizeof line, "S3YN3SN5B95VQFO err=%d, ", static_cast<int>(rc));
    text += line + SysErrText(rc) + "\r\n";
    return text;
}

uint32_t COptProf::ReadRegTreeText(RegKey root, const std::string& path, bool sort, std::string* text)
{
    // Reads without the named mutex and returns the registry code. Unlike in ReadRegOptText, a
    // missing key (2) counts as a failure here and leaves the text empty.
    text->clear();
    CRegNode tree;
    const uint32_t rc = tree.ReadReg(root, path.c_str());
    if (rc == 0)
        *text = MaskedText(&tree, sort, true);
    return rc;
}

// ---- lookup ------------------------------------------------------------------------------

bool COptProf::IsUserOption(const char* name, bool& shared)
{
    // Tells which tree holds an option and, through shared, which profile inside the user tree:
    // profile 0 when shared, else the one numbered like the active profile. The first rule that
    // applies decides, so an option matched by the first switch is shared even if the second would
    // match it too.
    shared = false;
    if (!m_user)
        return false;
    if (m_userSwitch1 && IsUserOptProf(name, shared)) {
        shared = true;
        return true;
    }
    if (m_userSwitch2 && IsUserOpt(name))
        return true;
    if (m_userSwitch3 && IsUserOptIfCommonRO(name)) {
        shared = true;
        return true;
    }
    return false;
}

CRegValue* COptProf::FindOpt(const char* name)
{
    Guard g(m_lock);
    name = Safe(name);
    // The command line wins over stored values, then the general profile, then the active one. A
    // value set for the active profile therefore stays hidden while a general one of that name
    // exists. The pointer belongs to the tree, so callers hold m_lock for as long as they use it.
    if (CRegValue* v = m_cmdLine->Find(name))
        return v;
    bool shared = false;
    const bool user = IsUserOption(name, shared);
    CRegNode* tree = user ? m_user.get() : m_common.get();
    // GetGenOptions creates keys that are missing, so even a lookup may add empty keys to the tree
    // in memory, and the next save writes them.
    if (CRegValue* v = Find(GetGenOptions(tree), name))
        return v;
    return Find(user ? GetUserProfOptions(shared) : GetProfKey("Options"), name);
}

// ---- profiles ----------------------------------------------------------------------------

int COptProf::GetProfCount()
{
    Guard g(m_lock);
    int n = 0;
    // Uses the same filter as GetProfIdAt, so the indexes 0 to count - 1 match. A subkey whose
    // name is not a number is counted here and yields -1 there.
    for (CRegValue* v : Values(m_common.get()))
        if (Kind(v) == 0 && std::strcmp(v->GetName(), kGenProfileKey) != 0)
            ++n;
    return n;
}

int COptProf::GetProfIdAt(int index)
{
    Guard g(m_lock);
    if (index < 0)
        return -1;
    for (CRegValue* v : Values(m_common.get())) {
        if (Kind(v) != 0 || std::strcmp(v->GetName(), kGenProfileKey) == 0)
            continue;
        // The index counts down over the profiles that pass the filter: with the keys "0",
        // "999999" and "3", index 1 skips the general profile and gives 3.
        if (index-- == 0) {
            int id = -1;
            return ParseId(v->GetName(), id) ? id : -1;
        }
    }
    return -1;
}

CRegNode* COptProf::FindProfile(int id)
{
    Guard g(m_lock);
    for (CRegValue* v : Values(m_common.get())) {
        int vid = 0;
        // Compares numbers rather than texts, so a key "007" is found as 7. The general profile
        // can be found this way too.
        if (Kind(v) == 0 && ParseId(v->GetName(), vid) && vid == id)
            return KeyNode(v);
    }
    return nullptr;
}

CRegNode* COptProf::FindProfileByName(const char* name)
{
    Guard g(m_lock);
    for (CRegValue* v : Values(m_common.get())) {
        // Plain values such as "ActiveProf" give no node here and drop out through the null test
        // in Find. If two profiles share a name, the first in list order is returned.
        CRegNode* prof = KeyNode(v);
        CRegValue* n = Find(prof, "NameProf");
        if (n && Kind(n) == 2 && Count(n) >= 1 && EqualsNoCase(TextItem(n, 0), Safe(name)))
            return prof;
    }
    return nullptr;
}

int COptProf::GetProfIdByName(const char* name)
{
    Guard g(m_lock);
    CRegNode* prof = FindProfileByName(name);
    int id = -1;
    // A profile node does not know its id; the value that owns the node carries it as its name.
    if (prof && prof->GetOwner() && ParseId(prof->GetOwner()->GetName(), id))
        return id;
    return -1;
}

int COptProf::GetActiveProfId()
{
    Guard g(m_lock);
    int32_t id = 0;
    // Only reports: an "ActiveProf" that points to a profile since removed gives -1, whereas
    // GetActiveProfile would choose another and store it.
    if (FirstInt(m_common->Find("ActiveProf"), id) && FindProfile(id))
        return id;
    return -1;
}

CRegNode* COptProf::GetActiveProfile()
{
    // More than a getter: if the stored id leads nowhere, it changes "ActiveProf" and may add a
    // profile. GetProfKey and the option lookups go through here, so they need no check for a
    // missing active profile.
    Guard g(m_lock);
    int32_t id = 0;
    if (FirstInt(m_common->Find("ActiveProf"), id))
        if (CRegNode* prof = FindProfile(id))
            return prof;
    // The first profile in tree order takes over; without any, a default profile 0 is made.
    for (CRegValue* v : Values(m_common.get())) {
        int vid = 0;
        if (Kind(v) == 0 && ParseId(v->GetName(), vid) && vid != kGenProfileId) {
            SetActiveProf(vid);
            return KeyNode(v);
        }
    }
    // With profile 0 made and named here, the next call finds it by its id and returns at the top.
    SetActiveProf(0);
    CRegNode* prof = SubKey(m_common.get(), "0");
    const char* name = FindStr(IDS_DEFAULT_PROFILE);
    Add(prof, MakeStr("NameProf", name ? name : "DefaultProfile"));
    return prof;
}

void COptProf::SetActiveProf(int id)
{
    Guard g(m_lock);
    Add(m_common.get(), MakeInt("ActiveProf", id));
}

int COptProf::GetStartupProfId()
{
    Guard g(m_lock);
    int32_t id = 0;
    if (!FirstInt(m_common->Find("StartupProf"), id))
        return -1;
    // -2 is a stored choice of its own and passes through unchecked, while -1 means that nothing
    // is stored or that the profile is gone.
    if (id == -2)
        return -2;
    return FindProfile(id) ? id : -1;
}

std::string COptProf::GetProfName(int id)
{
    Guard g(m_lock);
    CRegValue* n = Find(FindProfile(id), "NameProf");
    return n && Kind(n) == 2 && Count(n) >= 1 ? TextItem(n, 0) : std::string();
}

std::string COptProf::GetActiveProfName()
{
    Guard g(m_lock);
    int32_t id = 0;
    return FirstInt(m_common->Find("ActiveProf"), id) ? GetProfName(id) : std::string();
}

int COptProf::GetReadProf(int id)
{
    Guard g(m_lock);
    int32_t v = 0;
    return FirstInt(Find(FindProfile(id), "ReadProf"), v) ? v : 0;
}

CRegNode* COptProf::GetProfKey(const char* keyName)
{
    Guard g(m_lock);
    // Creates the subkey in the active profile if it is missing, so callers can add values to it
    // straight away.
    return SubKey(GetActiveProfile(), keyName);
}

CRegNode* COptProf::GetGenProfile(CRegNode* tree)
{
    // Takes the tree as a parameter because the common tree and the user tree each have a general
    // profile of their own.
    if (!tree)
        return nullptr;
    if (CRegNode* gen = KeyNode(tree->Find(kGenProfileKey)))
        return gen;
    CRegNode* gen = SubKey(tree, kGenProfileKey);
    Add(gen, MakeStr("NameProf", kGenProfileName));
    return gen;
}

CRegNode* COptProf::GetGenOptions(CRegNode* tree)
{
    Guard g(m_lock);
    return SubKey(GetGenProfile(tree), "Options");
}

CRegNode* COptProf::GetUserProfile(bool shared)
{
    Guard g(m_lock);
    if (!m_user)
        return nullptr;
    // Shared options live in user profile 0 whichever profile is active. Otherwise the id of the
    // active profile is used: with profile 3 active, the options go to key "3" of the user tree,
    // or to "0" if no active profile is found.
    int id = 0;
    if (!shared) {
        id = GetActiveProfId();
        if (id == -1)
            id = 0;
    }
    const std::string key = std::to_string(id);
    if (CRegNode* prof = KeyNode(m_user->Find(key.c_str())))
        return prof;
    CRegNode* prof = SubKey(m_user.get(), key.c_str());
    Add(prof, MakeInt("NameProf", id));
    return prof;
}

CRegNode* COptProf::GetUserProfOptions(bool shared)
{
    Guard g(m_lock);
    return SubKey(GetUserProfile(shared), "Options");
}

std::string COptProf::GetProfilesText()
{
    Guard g(m_lock);
    // Remembered because the loop makes each profile active in turn so that the name and text
    // calls refer to it. The lock is held throughout, which keeps other threads from meeting a
    // passing choice.
    const int active = GetActiveProfId();
    const int n = GetProfCount();
    std::string result;
    std::string block = "Common items: " + MaskedText(m_common.get(), true, false);
    AnnotateDump(block);
    result += block;
    for (int i = 0; i < n; ++i) {
        const int id = GetProfIdAt(i);
        SetActiveProf(id);
        char head[96];
        std::snprintf(head, sizeof head, "\r\nID=%d [", id);
        char tail[64];
        std::snprintf(tail, sizeof tail, "] profile (%d of %d): ", i + 1, n);
        block = head + GetActiveProfName() + tail + MaskedText(GetActiveProfile(), true, true);
        AnnotateDump(block);
        result += block;
    }
    // The loop above leaves the general profile out, so it is added here. It is looked up with
    // Find rather than GetGenProfile, because a dump should not create it.
    if (CRegNode* gen = KeyNode(m_common->Find(kGenProfileKey))) {
        CRegValue* nameVal = Find(gen, "NameProf");
        const std::string name = nameVal && Kind(nameVal) == 2 && Count(nameVal) >= 1 ? TextItem(nameVal, 0) : "";
        block = "\r\nID=" + std::to_string(kGenProfileId) + " [" + name + "] profile: " + MaskedText(gen, true, true);
        AnnotateDump(block);
        result += block;
    }
    // Puts back the id noted at the start; without this the dump would leave the last profile
    // active.
    SetActiveProf(active);
    return result;
}

void COptProf::CopyFrom(const COptProf& other)
{
    if (&other == this)
        return;
    // Locks both objects in one step, so two threads copying in opposite directions cannot block
    // each other.
    std::scoped_lock both(m_lock, other.m_lock);
    m_common = std::make_unique<CRegNode>(*other.m_common);
    m_user.reset();
    if (other.m_user) {
        // The switches are worked out from this object's own root and key. Paths, root and command
        // line values are not copied, so a later save goes to this object's store.
        SetUserOptSwitches();
        m_user = std::make_unique<CRegNode>(*other.m_user);
    }
}

// ---- virtual defaults of the plain store ------------------------------------------------

void COptProf::AnnotateDump(std::string&) { }
std::string COptProf::GetOptValueText(const char*, int32_t)
{
    return {};
}
// While these three hooks answer false, IsUserOption does too, and the options stay in the common
// tree.
bool COptProf::IsUserOptProf(const char*, bool&)
{
    return false;
}
bool COptProf::IsUserOpt(const char*)
{
    return false;
}
bool COptProf::IsUserOptIfCommonRO(const char*)
{
    return false;
}
// An override that answers false makes the getter fall back to the default. The setters do not ask
// these hooks, so a bad value can be stored but is not handed out.
bool COptProf::IsValidInt(const char*, int32_t)
{
    return true;
}
bool COptProf::IsValidBool(const char*, bool)
{
    return true;
}
bool COptProf::IsValidDouble(const char*, double)
{
    return true;
}
bool COptProf::IsValidStr(const char*, const std::string&)
{
    return true;
}
bool COptProf::IsValidIntArray(const char*, const int32_t*, int)
{
    return true;
}
bool COptProf::IsValidBin(const char*, const uint8_t*, int)
{
    return true;
}
bool COptProf::IsValidStrList(const char*, const std::string*, int)
{
    return true;
}
bool COptProf::IsValidBinList(const char*, const std::vector<uint8_t>*, int)
{
    return true;
}
void COptProf::ParseCmdLine(int, const char* const*) { }
// Runs after both trees are read and the active profile is settled; false makes ReadRegOpt fail.
bool COptProf::AfterRead()
{
    return true;
}
int32_t COptProf::DefOptInt(const char*)
{
    return 0;
}
bool COptProf::DefOptBool(const char*)
{
    return false;
}
double COptProf::DefOptDouble(const char*)
{
    return 0.0;
}
std::string COptProf::DefOptStr(const char*)
{
    return {};
}
// Overrides of the list defaults must follow the getters' own protocol: a null buffer asks for the
// number of items, otherwise the number copied is returned. The getters that return vectors rely
// on both forms.
int COptProf::DefOptIntArray(const char*, int32_t*, int)
{
    return 0;
}
void COptProf::DefOptIntArrayFix(const char*, int32_t*, int) { }
int COptProf::DefOptBin(const char*, uint8_t*, int)
{
    return 0;
}
int COptProf::DefOptStrList(const char*, std::string*, int)
{
    return 0;
}
int COptProf::DefOptBinList(const char*, std::vector<std::vector<uint8_t>>*, int)
{
    return 0;
}

// ---- typed getters -----------------------------------------------------------------------

int32_t COptProf::GetOptInt(const char* name)
{
    Guard g(m_lock);
    int32_t v = 0;
    if (FirstInt(FindOpt(name), v) && IsValidInt(name, v))
        return v;
    return DefOptInt(name);
}

bool COptProf::GetOptBool(const char* name)
{
    Guard g(m_lock);
    int32_t v = 0;
    // Booleans are stored as integers, and a value other than 0 reads as true.
    if (FirstInt(FindOpt(name), v) && IsValidBool(name, v != 0))
        return v != 0;
    return DefOptBool(name);
}

std::string COptProf::GetOptStr(const char* name)
{
    Guard g(m_lock);
    CRegValue* v = FindOpt(name);
    if (v && Kind(v) == 2) {
        // A text value without items reads as an empty string, not as the default.
        std::string text = Count(v) >= 1 ? TextItem(v, 0) : std::string();
        if (IsValidStr(name, text))
            return text;
    }
    return DefOptStr(name);
}

double COptProf::GetOptDouble(const char* name)
{
    Guard g(m_lock);
    CRegValue* v = FindOpt(name);
    if (v && Kind(v) == 2) {
        // Doubles are kept as text. Text that is no number becomes 0.0, which is then checked and
        // returned like a real value; the default is used only if that check refuses it.
        const double d = ParseDouble(Count(v) >= 1 ? TextItem(v, 0) : std::string());
        if (IsValidDouble(name, d))
            return d;
    }
    return DefOptDouble(name);
}

int COptProf::GetOptIntArray(const char* name, int32_t* buffer, int maximum)
{
    Guard g(m_lock);
    CRegValue* v = FindOpt(name);
    if (v && Kind(v) == 1 && Count(v) >= 1) {
        const int n = Count(v);
        std::vector<int32_t> items(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            items[static_cast<size_t>(i)] = v->GetInt(i);
        // The check sees the complete stored array, even when the caller's buffer takes only part
        // of it.
        if (IsValidIntArray(name, items.data(), n)) {
            if (!buffer)
                return n;
            // With 5 stored items and room for 3, the first 3 are copied and 3 is returned; a
            // negative maximum copies nothing.
            const int k = std::clamp(maximum, 0, n);
            std::copy_n(items.begin(), k, buffer);
            return k;
        }
    }
    return DefOptIntArray(name, buffer, maximum);
}

void COptProf::GetOptIntArrayFix(const char* name, int32_t* buffer, int count)
{
    if (!buffer || count < 0)
        return;
    Guard g(m_lock);
    CRegValue* v = FindOpt(name);
    // The number of items must match exactly. A stored array of 3 is not used for a request of 4,
    // so the buffer is not filled halfway.
    if (v && Kind(v) == 1 && Count(v) == count) {
        std::vector<int32_t> items(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            items[static_cast<size_t>(i)] = v->GetInt(i);
        if (IsValidIntArray(name, items.data(), count)) {
            std::copy(items.begin(), items.end(), buffer);
            return;
        }
    }
    DefOptIntArrayFix(name, buffer, count);
}

int COptProf::GetOptBin(const char* name, uint8_t* buffer, int maximum)
{
    Guard g(m_lock);
    CRegValue* v = FindOpt(name);
    // An empty block counts as missing, so the byte pointer taken below is not null.
    if (v && Kind(v) == 3 && Count(v) >= 1 && ItemSize(v, 0) >= 1) {
        const uint8_t* bytes = ItemBytes(v, 0);
        const int n = static_cast<int>(ItemSize(v, 0));
        if (IsValidBin(name, bytes, n)) {
            if (!buffer)
                return n;
            const int k = std::clamp(maximum, 0, n);
            std::copy_n(bytes, k, buffer);
            return k;
        }
    }
    return DefOptBin(name, buffer, maximum);
}

int COptProf::GetOptStrList(const char* name, std::string* texts, int maximum)
{
    Guard g(m_lock);
    CRegValue* v = FindOpt(name);
    if (v && Kind(v) == 2 && Count(v) >= 1) {
        const int n = Count(v);
        std::vector<std::string> items(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            items[static_cast<size_t>(i)] = TextItem(v, i);
        if (IsValidStrList(name, items.data(), n)) {
            if (!texts)
                return n;
            const int k = std::clamp(maximum, 0, n);
            // The caller's array must have room for maximum strings. The texts are moved out of
            // the local copy, and the stored value stays as it is.
            std::move(items.begin(), items.begin() + k, texts);
            return k;
        }
    }
    return DefOptStrList(name, texts, maximum);
}

int COptProf::GetOptBinList(const char* name, std::vector<std::vector<uint8_t>>* blocks, int maximum)
{
    Guard g(m_lock);
    CRegValue* v = FindOpt(name);
    if (v && Kind(v) == 3 && Count(v) >= 1) {
        const int n = Count(v);
        std::vector<std::vector<uint8_t>> items(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const uint8_t* b = ItemBytes(v, i);
            // A block without bytes stays in the list as an empty entry, so the indexes match
            // those of the stored value.
            if (b)
                items[static_cast<size_t>(i)].assign(b, b + ItemSize(v, i));
        }
        if (IsValidBinList(name, items.data(), n)) {
            if (!blocks)
                return n;
            const int k = std::clamp(maximum, 0, n);
            items.resize(static_cast<size_t>(k));
            *blocks = std::move(items);
            return k;
        }
    }
    return DefOptBinList(name, blocks, maximum);
}

std::vector<int32_t> COptProf::GetOptIntArray(const char* name)
{
    Guard g(m_lock);
    // The first call asks only for the count, the second fills the vector, and the final resize
    // follows what was really copied. Holding the lock over both calls keeps the count from
    // changing in between.
    const int n = GetOptIntArray(name, nullptr, 0);
    std::vector<int32_t> out(static_cast<size_t>(std::max(n, 0)));
    out.resize(static_cast<size_t>(std::max(0, GetOptIntArray(name, out.data(), n))));
    return out;
}

std::vector<uint8_t> COptProf::GetOptBin(const char* name)
{
    Guard g(m_lock);
    const int n = GetOptBin(name, nullptr, 0);
    std::vector<uint8_t> out(static_cast<size_t>(std::max(n, 0)));
    out.resize(static_cast<size_t>(std::max(0, GetOptBin(name, out.data(), n))));
    return out;
}

std::vector<std::string> COptProf::GetOptStrList(const char* name)
{
    Guard g(m_lock);
    const int n = GetOptStrList(name, nullptr, 0);
    std::vector<std::string> out(static_cast<size_t>(std::max(n, 0)));
    out.resize(static_cast<size_t>(std::max(0, GetOptStrList(name, out.data(), n))));
    return out;
}

// ---- setters -----------------------------------------------------------------------------

CRegNode* COptProf::NodeForSet(const char* name, bool general)
{
    bool shared = false;
    // Chooses tree and profile by the same rule as FindOpt; if the two differed, a value just set
    // would not be found again.
    const bool user = IsUserOption(name, shared);
    CRegNode* tree = user ? m_user.get() : m_common.get();
    if (general)
        return GetGenOptions(tree);
    return user ? GetUserProfOptions(shared) : GetProfKey("Options");
}

void COptProf::SetValue(const char* name, bool general, std::unique_ptr<CRegValue> value)
{
    // Changes the tree in memory only; the registry is not touched until WriteRegOpt. A command
    // line value of the same name still hides the new one.
    Guard g(m_lock);
    Add(NodeForSet(name, general), std::move(value));
}

void COptProf::SetOptInt(const char* name, int32_t value, bool general)
{
    if (name && *name)
        SetValue(name, general, MakeInt(name, value));
}

void COptProf::SetOptBool(const char* name, int32_t value, bool general)
{
    SetOptInt(name, value, general);
}

void COptProf::SetOptDouble(const char* name, double value, bool general)
{
    // Two decimals are kept, so 1.239 is stored as "1.24" and read back as 1.24.
    if (name && *name)
        SetValue(name, general, MakeStr(name, FormatDouble(value)));
}

void COptProf::SetOptStr(const char* name, const std::string& text, bool general)
{
    if (name && *name)
        SetValue(name, general, MakeStr(name, text));
}

void COptProf::SetOptIntArray(const char* name, const int32_t* values, int count, bool general)
{
    if (!name || !*name)
        return;
    // An empty list removes the option, so the next read gives the default. An empty text in
    // SetOptStr, by contrast, is stored as a value.
    if (!values || count <= 0)
        DeleteOpt(name, general);
    else
        SetValue(name, general, MakeInts(name, values, count));
}

void COptProf::SetOptBin(const char* name, const uint8_t* bytes, int length, bool general)
{
    if (!name || !*name)
        return;
    if (!bytes || length <= 0)
        DeleteOpt(name, general);
    else
        SetValue(name, general, MakeBin(name, bytes, length));
}

void COptProf::SetOptStrList(const char* name, const std::string* texts, int count, bool general)
{
    if (!name || !*name)
        return;
    if (!texts || count <= 0)
        DeleteOpt(name, general);
    else
        SetValue(name, general, MakeStrs(name, texts, count));
}

void COptProf::DeleteOpt(const char* name, bool general)
{
    Guard g(m_lock);
    name = Safe(name);
    // Removes the value from one place only, so one of the same name in the other profile, or on
    // the command line, may show afterwards.
    if (CRegNode* node = NodeForSet(name, general))
        node->Remove(name, true);
}

void COptProf::AddOptStrMru(const char* name, const std::string& text, int maximum, bool caseSensitive, bool general)
{
    if (!name || !*name || maximum == 0)
        return;
    Guard g(m_lock);
    const std::vector<std::string> current = GetOptStrList(name);
    // The new text goes first and older entries follow without it. With maximum 3 and case
    // ignored, adding "a" to "a", "b", "A", "c" gives "a", "b", "c". A maximum of 1, or a negative
    // one, keeps the new text alone, and 0 changes nothing at all.
    std::vector<std::string> list {text};
    if (maximum >= 2) {
        for (const std::string& e : current) {
            if (static_cast<int>(list.size()) >= maximum)
                break;
            if (e.empty())
                continue;
            if (caseSensitive ? e == text : EqualsNoCase(e, text))
                continue;
            list.push_back(e);
        }
    }
    SetOptStrList(name, list, general);
}

bool COptProf::HasOpt(const char* name)
{
    Guard g(m_lock);
    // A command line value counts as present, a default from the hooks does not.
    return FindOpt(name) != nullptr;
}

// ---- command line ------------------------------------------------------------------------

void COptProf::SetCmdLineInt(const char* name, int32_t value)
{
    Guard g(m_lock);
    // These values go into a tree of their own that WriteRegOpt does not save, so they hold for
    // this run only.
    Add(m_cmdLine.get(), MakeInt(name, value));
}

void COptProf::SetCmdLineStr(const char* name, const std::string& text)
{
    Guard g(m_lock);
    Add(m_cmdLine.get(), MakeStr(name, text));
}

bool COptProf::HasCmdLineValue(const char* name)
{
    Guard g(m_lock);
    return m_cmdLine->Find(Safe(name)) != nullptr;
}

// ---- doubles -----------------------------------------------------------------------------

std::string COptProf::FormatDouble(double value)
{
    // Large enough for the longest result: the greatest double has 309 digits before the point,
    // and sign, point and two decimals make 313.
    char buf[400];
    // to_chars ignores the locale, so the decimal sign is a point on any machine and ParseDouble
    // can read it back.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.00");
}

double COptProf::ParseDouble(const std::string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    // from_chars takes neither leading blanks nor a plus sign, so both are skipped by hand. What
    // follows the number is ignored: " +1.5x" gives 1.5, and "1,5" gives 1.
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double d = 0.0;
    if (std::from_chars(p, end, d).ec != std::errc())
        return 0.0;
    return d;
}
