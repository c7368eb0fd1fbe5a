/*
 * Drives the registry store through its public calls and checks keys, values, enumeration,
 * deletion, access rights, transactions and locking between threads and processes. Each test runs
 * on a fixture whose TempConfigRoot is the folder the user's store file lies in. Key closes
 * handles at scope end, SetStr writes strings with their zero, and ValueNames and KeyNames turn
 * enumeration into comparable lists. The regtest hooks make the machine store read-only, inject a
 * write fault, count waits for the store lock and close open stores. The tests that fork or rename
 * the store file close the stores first.
 */
#include "RegistryStore.h"
#include "TempConfigRoot.h"
#include "Win32Error.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace hvk::platform;

namespace {

// Closes a handle at the end of a scope.
struct Key {
    RegKey h = nullptr;
    // Runs also when h is still null, as after an open that was expected to fail. A Key must not
    // be copied: both copies would close the same handle.
    ~Key() { RegCloseKey(h); }
};

// The length comes from the view, so zeros inside the text are kept as bytes.
std::vector<uint8_t> Bytes(std::string_view s)
{
    return {s.begin(), s.end()};
}

uint32_t SetStr(RegKey k, const char* name, std::string_view text)
{
    // A view need not end in a zero, so the text is copied and one is appended. The stored size
    // counts it: "hello" becomes 6 bytes.
    std::string data(text);
    data.push_back('\0');
    return RegSetValue(
        k, name, kRegSz, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
}

// Walks the indexes from 0 and stops at the first result that is not success, so an error midway
// shows up as a shorter list, not as a failure of its own.
std::vector<std::string> ValueNames(RegKey k)
{
    std::vector<std::string> names;
    std::string n;
    for (uint32_t i = 0; RegEnumValue(k, i, &n, nullptr, nullptr) == kErrSuccess; ++i)
        names.push_back(n);
    return names;
}

std::vector<std::string> KeyNames(RegKey k)
{
    std::vector<std::string> names;
    std::string n;
    for (uint32_t i = 0; RegEnumKey(k, i, &n) == kErrSuccess; ++i)
        names.push_back(n);
    return names;
}

class RegistryStore : public ::testing::Test {
protected:
    // Made anew for each test, since gtest builds one fixture per test. Handles held in a test
    // body are closed before it is destroyed.
    TempConfigRoot root;
};

} // namespace

TEST_F(RegistryStore, KeysAndValuesRoundTripWithNamesInAnyCase)
{
    Key k;
    bool created = false;
    ASSERT_EQ(
        RegCreateKey(RegCurrentUser(), "Software\\Varnel\\HalvernPlayer", kKeyRead | kKeyWrite, &k.h, &created), 0u);
    EXPECT_TRUE(created);
    // The number 5 as four bytes, lowest byte first.
    const uint8_t dword[4] = {5, 0, 0, 0};
    ASSERT_EQ(RegSetValue(k.h, "Count", kRegDword, dword, 4), 0u);
    ASSERT_EQ(SetStr(k.h, "Name", "abc"), 0u);
    // A null name addresses the key's default value, which is read back below under the empty
    // name.
    ASSERT_EQ(SetStr(k.h, nullptr, "default"), 0u);
    // No data and size 0 still make a value: it is found later with its type and zero bytes,
    // unlike "Missing", which is not found.
    ASSERT_EQ(RegSetValue(k.h, "Empty", kRegBinary, nullptr, 0), 0u);

    // Another handle, names in another case.
    Key again;
    ASSERT_EQ(RegOpenKey(RegCurrentUser(), "SOFTWARE\\varnel\\halvernplayer", kKeyRead, &again.h), 0u);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(RegGetValue(again.h, "COUNT", &type, &data), 0u);
    EXPECT_EQ(type, kRegDword);
    EXPECT_EQ(data, std::vector<uint8_t>(dword, dword + 4));
    ASSERT_EQ(RegGetValue(again.h, "", &type, &data), 0u);
    // The explicit length 8 covers the seven letters and the stored zero. Without it the view
    // would end before the zero and the comparison would fail.
    EXPECT_EQ(data, Bytes(std::string_view("default\0", 8)));
    ASSERT_EQ(RegGetValue(again.h, "empty", &type, &data), 0u);
    EXPECT_EQ(type, kRegBinary);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(RegGetValue(again.h, "Missing", &type, &data), kErrFileNotFound);

    // Re-creating an existing key opens it.
    Key same;
    // created is still true from the first call, so the false expected below shows that this call
    // sets it in both cases.
    ASSERT_EQ(RegCreateKey(RegCurrentUser(), "software\\VARNEL\\HalvernPlayer", kKeyRead, &same.h, &created), 0u);
    EXPECT_FALSE(created);
}

TEST_F(RegistryStore, EnumerationOrderIsStable)
{
    Key k;
    ASSERT_EQ(RegCreateKey(RegCurrentUser(), "T", kKeyAllAccess, &k.h), 0u);
    for (const char* n : {"zeta", "Alpha", "mid"})
        ASSERT_EQ(SetStr(k.h, n, "x"), 0u);
    ASSERT_EQ(SetStr(k.h, "ALPHA", "replaced"), 0u); // keeps its place and its first spelling
    EXPECT_EQ(ValueNames(k.h), (std::vector<std::string> {"zeta", "Alpha", "mid"}));

    for (const char* n : {"b", "C", "a"}) {
        Key sub;
        ASSERT_EQ(RegCreateKey(k.h, n, kKeyRead, &sub.h), 0u);
    }
    // Subkeys come sorted without regard to case, whatever order they were made in. A sort by byte
    // value would put "C" first. Values, checked above, keep the order of their first writing
    // instead.
    EXPECT_EQ(KeyNames(k.h), (std::vector<std::string> {"a", "b", "C"}));
    std::string name;
    // The three entries have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(RegEnumKey(k.h, 3, &name), kErrNoMoreItems);
    EXPECT_EQ(RegEnumValue(k.h, 3, &name, nullptr, nullptr), kErrNoMoreItems);

    RegKeyInfo info;
    ASSERT_EQ(RegQueryInfoKey(k.h, &info), 0u);
    EXPECT_EQ(info.subKeys, 3u);
    EXPECT_EQ(info.maxSubKeyLen, 1u);
    EXPECT_EQ(info.values, 3u);
    // Name lengths leave out the terminating zero: "Alpha" counts 5. The data length below does
    // include it.
    EXPECT_EQ(info.maxValueNameLen, 5u);
    EXPECT_EQ(info.maxValueLen, 9u); // "replaced" and its zero
}

TEST_F(RegistryStore, QueryValueReportsSizesAndMoreData)
{
    Key k;
    ASSERT_EQ(RegCreateKey(RegCurrentUser(), "Q", kKeyAllAccess, &k.h), 0u);
    ASSERT_EQ(SetStr(k.h, "v", "hello"), 0u);
    uint32_t type = 0, size = 0;
    // With no buffer the call only reports the size needed: five letters and the zero.
    ASSERT_EQ(RegQueryValue(k.h, "v", &type, nullptr, &size), 0u);
    EXPECT_EQ(size, 6u);
    uint8_t small[3];
    // size goes in as the room in the buffer and comes out as the size of the value, so it has to
    // be set again before each call. Here 3 bytes are offered for 6.
    size = sizeof small;
    EXPECT_EQ(RegQueryValue(k.h, "v", &type, small, &size), kErrMoreData);
    EXPECT_EQ(size, 6u);
    uint8_t buf[16] = {};
    size = sizeof buf;
    ASSERT_EQ(RegQueryValue(k.h, "v", &type, buf, &size), 0u);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "hello");
    EXPECT_EQ(RegQueryValue(k.h, "none", &type, nullptr, &size), kErrFileNotFound);
}

TEST_F(RegistryStore, DeletingKeysAndValues)
{
    Key k;
    // One call creates the whole chain D, a, b and c. The handle belongs to the deepest key.
    ASSERT_EQ(RegCreateKey(RegCurrentUser(), "D\\a\\b\\c", kKeyAllAccess, &k.h), 0u);
    ASSERT_EQ(SetStr(k.h, "deep", "x"), 0u);
    EXPECT_EQ(RegDeleteKey(RegCurrentUser(), "D\\a"), kErrAccessDenied); // has subkeys
    EXPECT_EQ(RegDeleteKey(RegCurrentUser(), "D\\a\\b\\c"), 0u);
    EXPECT_EQ(RegDeleteKey(RegCurrentUser(), "D\\a\\b\\c"), kErrFileNotFound);
    // The handle of a deleted key stays a handle but can no longer write.
    EXPECT_EQ(SetStr(k.h, "deep", "y"), kErrKeyDeleted);

    // D still holds a and b here. Where RegDeleteKey refuses a key with subkeys, this call removes
    // them together with D itself.
    ASSERT_EQ(RegDeleteTree(RegCurrentUser(), "D"), 0u);
    Key gone;
    EXPECT_EQ(RegOpenKey(RegCurrentUser(), "D", kKeyRead, &gone.h), kErrFileNotFound);
    EXPECT_EQ(RegDeleteTree(RegCurrentUser(), "D"), kErrFileNotFound);

    Key v;
    ASSERT_EQ(RegCreateKey(RegCurrentUser(), "V", kKeyAllAccess, &v.h), 0u);
    ASSERT_EQ(SetStr(v.h, "x", "1"), 0u);
    // The value was written as "x", so deleting "X" shows that names match in any case here too.
    EXPECT_EQ(RegDeleteValue(v.h, "X"), 0u);
    EXPECT_EQ(RegDeleteValue(v.h, "x"), kErrFileNotFound);
}

TEST_F(RegistryStore, AccessRightsAndReadOnlyMachineStore)
{
    {
        // Written while the machine store still accepts writes. The scope closes this handle
        // before the read-only checks start.
        Key w;
        ASSERT_EQ(RegCreateKey(RegLocalMachine(), "Software\\Varnel", kKeyWrite, &w.h), 0u);
        ASSERT_EQ(SetStr(w.h, "Path", "/opt/hvk"), 0u);
    }
    Key readOnlyHandle;
    ASSERT_EQ(RegOpenKey(RegLocalMachine(), "Software\\Varnel", kKeyRead, &readOnlyHandle.h), 0u);
    // The right is that of the handle, not of the store: the store is still writable here, but the
    // handle was opened only for reading.
    EXPECT_EQ(SetStr(readOnlyHandle.h, "Path", "x"), kErrAccessDenied);

    // From here on, opening for writing, creating and deleting a tree are refused in the machine
    // store, while reading goes on working.
    regtest::SetMachineReadOnly(1);
    Key r, w;
    ASSERT_EQ(RegOpenKey(RegLocalMachine(), "Software\\Varnel", kKeyRead, &r.h), 0u);
    std::vector<uint8_t> data;
    EXPECT_EQ(RegGetValue(r.h, "Path", nullptr, &data), 0u);
    EXPECT_EQ(RegOpenKey(RegLocalMachine(), "Software\\Varnel", kKeyWrite, &w.h), kErrAccessDenied);
    EXPECT_EQ(RegCreateKey(RegLocalMachine(), "Software\\Other", kKeyWrite, &w.h), kErrAccessDenied);
    EXPECT_EQ(RegDeleteTree(RegLocalMachine(), "Software"), kErrAccessDenied);

    // The roots without a file are empty and refuse writes.
    EXPECT_EQ(RegOpenKey(RegClassesRoot(), ".hvk", kKeyRead, &w.h), kErrFileNotFound);
    EXPECT_EQ(RegCreateKey(RegClassesRoot(), ".hvk", kKeyWrite, &w.h), kErrAccessDenied);
}

TEST_F(RegistryStore, ClassesRootReadsTheMachineClasses)
{
    {
        // Written under Software\Classes of the machine store and read below through the classes
        // root without that prefix, again with the names in another case.
        Key w;
        ASSERT_EQ(
            RegCreateKey(RegLocalMachine(), "Software\\Classes\\CLSID\\{X}\\InprocServer32", kKeyAllAccess, &w.h), 0u);
        ASSERT_EQ(SetStr(w.h, "", "/lib/x.so"), 0u);
    }
    Key r, root, refused;
    ASSERT_EQ(RegOpenKey(RegClassesRoot(), "clsid\\{x}\\InProcServer32", kKeyRead, &r.h), 0u);
    std::vector<uint8_t> data;
    ASSERT_EQ(RegGetValue(r.h, "", nullptr, &data), 0u);
    // Reading the bytes as a C string works because SetStr stored the terminating zero.
    EXPECT_STREQ(reinterpret_cast<const char*>(data.data()), "/lib/x.so");
    // An empty path opens the root itself.
    EXPECT_EQ(RegOpenKey(RegClassesRoot(), "", kKeyRead, &root.h), 0u);
    // The machine store would take this write, but the classes root is only a view for reading and
    // refuses it.
    EXPECT_EQ(RegCreateKey(RegClassesRoot(), ".hvk", kKeyWrite, &refused.h), kErrAccessDenied);
}

TEST_F(RegistryStore, FilesArePrivate)
{
    Key k;
    ASSERT_EQ(RegCreateKey(RegCurrentUser(), "P", kKeyAllAccess, &k.h), 0u);
    // The word struct is needed because a function named stat hides the type's plain name.
    struct stat st { };
    ASSERT_EQ(::stat(RegStoreFile(RegCurrentUser()).c_str(), &st), 0);
    // The mask drops the file type and leaves the permission bits. 0600 lets the owner read and
    // write and gives the group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(RegStoreFile(RegCurrentUser()), root.Dir() + "/user/registry.db");
}

TEST_F(RegistryStore, TransactionRollsBackEveryWrite)
{
    Key k;
    ASSERT_EQ(RegCreateKey(RegCurrentUser(), "Tx", kKeyAllAccess, &k.h), 0u);
    ASSERT_EQ(SetStr(k.h, "old", "1"), 0u);
    {
        RegTransaction tx(k.h);
        ASSERT_EQ(tx.Begin(), 0u);
        EXPECT_TRUE(tx.IsOutermost());
        ASSERT_EQ(RegDeleteValue(k.h, "old"), 0u);
        // Declared after tx, so this handle is closed before the destructor of tx rolls back.
        Key sub;
        ASSERT_EQ(RegCreateKey(k.h, "new\\deeper", kKeyAllAccess, &sub.h), 0u);
        ASSERT_EQ(SetStr(sub.h, "v", "2"), 0u);
        // Abandoned: the destructor rolls back.
    }
    // The deleted value is back, and both "new" and "deeper" are gone, although one call had
    // created them.
    EXPECT_EQ(ValueNames(k.h), std::vector<std::string> {"old"});
    EXPECT_TRUE(KeyNames(k.h).empty());

    // A failed inner part makes the outermost commit fail and change nothing.
    RegTransaction outer(k.h);
    ASSERT_EQ(outer.Begin(), 0u);
    ASSERT_EQ(SetStr(k.h, "a", "1"), 0u);
    {
        // A second transaction on the same thread joins the open one instead of waiting for it,
        // unlike the other thread in OtherThreadsWaitForATransaction.
        RegTransaction inner(k.h);
        ASSERT_EQ(inner.Begin(), 0u);
        EXPECT_FALSE(inner.IsOutermost());
        inner.Rollback();
    }
    EXPECT_NE(outer.Commit(), 0u);
    EXPECT_EQ(ValueNames(k.h), std::vector<std::string> {"old"});
}

TEST_F(RegistryStore, InjectedWriteFaultFailsThatWriteOnly)
{
    Key k;
    ASSERT_EQ(RegCreateKey(RegCurrentUser(), "F", kKeyAllAccess, &k.h), 0u);
    // Set after the key is created, so that write is not counted. The second write from here fails
    // once and the third works again.
    regtest::FailWriteAfter(2);
    EXPECT_EQ(SetStr(k.h, "one", "1"), 0u);
    EXPECT_EQ(SetStr(k.h, "two", "2"), kErrWriteFault);
    EXPECT_EQ(SetStr(k.h, "three", "3"), 0u);
    EXPECT_EQ(ValueNames(k.h), (std::vector<std::string> {"one", "three"}));
}

TEST_F(RegistryStore, OtherThreadsWaitForATransaction)
{
    Key k;
    ASSERT_EQ(RegCreateKey(RegCurrentUser(), "W", kKeyAllAccess, &k.h), 0u);
    RegTransaction tx(k.h);
    ASSERT_EQ(tx.Begin(), 0u);
    ASSERT_EQ(SetStr(k.h, "a", "1"), 0u);
    std::vector<std::string> seen;
    // Taken before the thread starts, so that a later rise can come from the reader's wait.
    const int waitsBefore = regtest::StoreLockWaits();
    std::thread reader([&] {
        Key r;
        // If the open fails, seen stays empty and the comparison after the join fails.
        if (RegOpenKey(RegCurrentUser(), "W", kKeyRead, &r.h) == 0)
            seen = ValueNames(r.h);
    });
    // The reader is held at the store until the transaction ends.
    for (int i = 0; i < 5000 && regtest::StoreLockWaits() == waitsBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop gives up after 5000 sleeps of one millisecond, so a reader that does not wait fails
    // here instead of hanging the test.
    EXPECT_GT(regtest::StoreLockWaits(), waitsBefore);
    // Written while the reader is already waiting. If it sees "b", it got in only after the
    // commit.
    ASSERT_EQ(SetStr(k.h, "b", "2"), 0u);
    // The commit has to come before the join: the reader waits for the transaction to end, so
    // joining first would block both for good.
    ASSERT_EQ(tx.Commit(), 0u);
    reader.join();
    EXPECT_EQ(seen, (std::vector<std::string> {"a", "b"})); // never half of the transaction
}

// Two processes replace the same key's contents again and again, each in one transaction. At
// the end the key holds exactly one writer's tree, and every write of both arrived.
TEST_F(RegistryStore, TwoProcessesWritingAtOnce)
{
    constexpr int kRounds = 40;
    constexpr int kValues = 12;
    {
        // The key must exist before the children start, because each round counts a failed
        // RegDeleteTree as a failure, the first one included.
        Key k;
        ASSERT_EQ(RegCreateKey(RegCurrentUser(), "Shared", kKeyAllAccess, &k.h), 0u);
    }
    // A fork copies the process with its open files. Closing first makes each child open the store
    // for itself.
    regtest::CloseStores();
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Failed gtest checks would be recorded only in the child's copy of the process, so
            // the child counts failures and reports them by its exit status. It leaves through
            // _exit, so no fixture destructor or gtest teardown runs in it.
            int failures = 0;
            for (int r = 0; r < kRounds; ++r) {
                // Covers the deletion, the new key and its twelve values. Without it the other
                // process could find "Shared" missing and its own RegDeleteTree would fail.
                RegTransaction tx(RegCurrentUser());
                failures += tx.Begin() != 0;
                failures += RegDeleteTree(RegCurrentUser(), "Shared") != 0;
                Key k;
                failures += RegCreateKey(RegCurrentUser(), "Shared", kKeyAllAccess, &k.h) != 0;
                for (int v = 0; v < kValues; ++v)
                    failures += SetStr(k.h, ("v" + std::to_string(v)).c_str(), "writer" + std::to_string(c)) != 0;
                failures += tx.Commit() != 0;
                // Written after the commit, outside the transaction, so these single writes mix
                // with the other process's work. Each child has its own key and a new name per
                // round, so a lost write would leave fewer than 40 values.
                Key own;
                failures
                    += RegCreateKey(RegCurrentUser(), ("Own" + std::to_string(c)).c_str(), kKeyAllAccess, &own.h) != 0;
                failures += SetStr(own.h, ("r" + std::to_string(r)).c_str(), "x") != 0;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children[c] = pid;
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // WIFEXITED rules out a child ended by a signal, whose exit status would mean nothing.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Key k;
    ASSERT_EQ(RegOpenKey(RegCurrentUser(), "Shared", kKeyRead, &k.h), 0u);
    const auto names = ValueNames(k.h);
    ASSERT_EQ(names.size(), static_cast<size_t>(kValues));
    std::string writer;
    for (const auto& n : names) {
        std::vector<uint8_t> data;
        ASSERT_EQ(RegGetValue(k.h, n.c_str(), nullptr, &data), 0u);
        // Cuts off the stored zero. SetStr writes at least that one byte, so the data is not
        // empty.
        const std::string text(data.begin(), data.end() - 1);
        // The first value decides which writer is expected and the others must agree. Either may
        // have won, since that depends on who committed last.
        if (writer.empty())
            writer = text;
        EXPECT_EQ(text, writer);
    }
    for (int c = 0; c < 2; ++c) {
        Key own;
        ASSERT_EQ(RegOpenKey(RegCurrentUser(), ("Own" + std::to_string(c)).c_str(), kKeyRead, &own.h), 0u);
        EXPECT_EQ(ValueNames(own.h).size(), static_cast<size_t>(kRounds));
    }
}

// Another user's store, loaded under HKEY_USERS: read-only, one at a time, gone after unloading.
TEST_F(RegistryStore, AStoreLoadedUnderUsersIsOnlyRead)
{
    {
        // The other user's store is first written as the running user's own, then its file is
        // moved away.
        Key k;
        ASSERT_EQ(RegCreateKey(RegCurrentUser(), "Software\\Varnel", kKeyAllAccess, &k.h), 0u);
        ASSERT_EQ(SetStr(k.h, "Who", "other"), 0u);
    }
    // Closed before the rename, so that the next access to the current user's root does not go on
    // with the moved file.
    regtest::CloseStores();
    const std::string file = root.Dir() + "/other.db";
    ASSERT_EQ(::rename(RegStoreFile(RegCurrentUser()).c_str(), file.c_str()), 0);
    struct stat before { };
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    EXPECT_EQ(RegLoadKey(RegUsers(), "1001", root.Dir() + "/missing.db"), kErrFileNotFound);
    // Stores load only under the users root, and, as the next line shows, only under a name
    // without a separator.
    EXPECT_EQ(RegLoadKey(RegCurrentUser(), "1001", file), kErrInvalidParameter);
    EXPECT_EQ(RegLoadKey(RegUsers(), "a\\b", file), kErrInvalidParameter);
    ASSERT_EQ(RegLoadKey(RegUsers(), "1001", file), 0u);
    EXPECT_EQ(RegLoadKey(RegUsers(), "1002", file), kErrAlreadyExists);
    {
        Key k;
        ASSERT_EQ(RegOpenKey(RegUsers(), "1001\\SOFTWARE\\varnel", kKeyRead, &k.h), 0u);
        std::vector<uint8_t> data;
        uint32_t type = 0;
        ASSERT_EQ(RegGetValue(k.h, "Who", &type, &data), 0u);
        // Length 6 takes in the literal's own zero, to match the stored bytes.
        EXPECT_EQ(std::string(data.begin(), data.end()), std::string("other", 6));
        // This handle was opened for reading, which alone explains the refusal. The open for
        // writing below shows that the loaded store itself is read-only.
        EXPECT_EQ(SetStr(k.h, "Who", "changed"), kErrAccessDenied);
        Key w;
        EXPECT_EQ(RegOpenKey(RegUsers(), "1001\\Software\\Varnel", kKeyWrite, &w.h), kErrAccessDenied);
        // The running user's own store is not the loaded one.
        Key own;
        EXPECT_EQ(RegOpenKey(RegCurrentUser(), "Software\\Varnel", kKeyRead, &own.h), kErrFileNotFound);
    }
    // Unloading a name that is not loaded fails and leaves "1001" in place, so the next call still
    // succeeds.
    EXPECT_EQ(RegUnLoadKey(RegUsers(), "1002"), kErrInvalidParameter);
    EXPECT_EQ(RegUnLoadKey(RegUsers(), "1001"), 0u);
    Key gone;
    EXPECT_EQ(RegOpenKey(RegUsers(), "1001\\Software", kKeyRead, &gone.h), kErrFileNotFound);
    struct stat after { };
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The same size and the same modification time, down to the nanosecond, show that loading,
    // reading and unloading wrote nothing to the file.
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // A file that is no store is refused and nothing stays loaded.
    const std::string junk = root.Dir() + "/junk.db";
    {
        FILE* f = std::fopen(junk.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(std::string(4096, 'x').c_str(), f);
        std::fclose(f);
    }
    EXPECT_EQ(RegLoadKey(RegUsers(), "1003", junk), kErrFileCorrupt);
    // Only one store can be loaded at a time, so if the junk file still held the place this would
    // fail as "1002" did.
    EXPECT_EQ(RegLoadKey(RegUsers(), "1001", file), 0u);
    EXPECT_EQ(RegUnLoadKey(RegUsers(), "1001"), 0u);
}
