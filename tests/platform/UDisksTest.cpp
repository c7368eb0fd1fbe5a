// The disk service's unmount and eject over a system bus of the test's own (a dbus-daemon
// started for the test, its address given as the system bus), with a disk service that answers
// as udisks2 does, refuses a busy device, and then leaves the bus.
#include "UDisks.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using hvk::platform::UDisksBlockPath;
using hvk::platform::UDisksEject;
using hvk::platform::UDisksUnmount;

// Eject is served at this path and not at the block object's, so a client gets here by reading the
// block's Drive property.
constexpr const char* kDrive = "/org/freedesktop/UDisks2/drives/Test_Drive";

// The disk service: one block device with its drive; records the calls it serves.
struct FakeUDisks {
    // Guards calls, which the service thread appends to while the test thread reads.
    std::mutex mx;
    std::vector<std::string> calls;
    std::atomic<bool> busy {false};
    std::atomic<bool> stop {false};
    // Serve sets it once on either path, true only when the bus name was obtained.
    std::promise<bool> ready;
    std::string block;
    std::thread thread;

    static FakeUDisks* Of(void* p) { return static_cast<FakeUDisks*>(p); }
    // Serves both Unmount and Eject; the path and member recorded here tell them apart. The call
    // is recorded before the busy check, so a refused one is listed too.
    static int Method(sd_bus_message* m, void* self, sd_bus_error* err)
    {
        FakeUDisks* f = Of(self);
        {
            std::lock_guard l(f->mx);
            f->calls.push_back(std::string(sd_bus_message_get_path(m)) + " " + sd_bus_message_get_member(m));
        }
        // sd_bus_error_set returns a negative value for the error it fills in, and sd-bus then
        // sends that error as the reply.
        if (f->busy)
            return sd_bus_error_set(err, "org.freedesktop.UDisks2.Error.DeviceBusy", "Target is busy");
        return sd_bus_reply_method_return(m, "");
    }
    static int Drive(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "o", kDrive);
    }

    // Runs on the service thread, which opens, uses and closes the connection itself. The vtables
    // are static because sd-bus keeps pointers to them after registration.
    void Serve()
    {
        static const sd_bus_vtable fs[] = {SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Unmount", "a{sv}", "", Method, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};
        static const sd_bus_vtable blk[] = {SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("Drive", "o", Drive, 0, SD_BUS_VTABLE_PROPERTY_CONST), SD_BUS_VTABLE_END};
        static const sd_bus_vtable drv[] = {SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Eject", "a{sv}", "", Method, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) {
            ready.set_value(false);
            return;
        }
        sd_bus_add_object_vtable(bus, nullptr, block.c_str(), "org.freedesktop.UDisks2.Filesystem", fs, this);
        sd_bus_add_object_vtable(bus, nullptr, block.c_str(), "org.freedesktop.UDisks2.Block", blk, this);
        sd_bus_add_object_vtable(bus, nullptr, kDrive, "org.freedesktop.UDisks2.Drive", drv, this);
        // The name is requested after the objects are registered, and ready is set after that, so
        // a test that has waited for it finds the service complete.
        const bool named = sd_bus_request_name(bus, "org.freedesktop.UDisks2", 0) >= 0;
        ready.set_value(named);
        if (named) {
            while (!stop) {
                // A positive result means something was handled and more may be queued, so it goes
                // round again without waiting. Otherwise it waits at most 50000 microseconds, so
                // an idle loop sees stop within about 50 ms.
                if (sd_bus_process(bus, nullptr) > 0)
                    continue;
                sd_bus_wait(bus, 50000);
            }
        }
        sd_bus_flush_close_unref(bus);
    }
    void Start(const std::string& device)
    {
        // Set before the thread starts, so Serve can read it without the lock.
        block = UDisksBlockPath(device);
        thread = std::thread([this] { Serve(); });
    }
    void Stop()
    {
        stop = true;
        // A test that never called Start has no thread to join, and TearDown calls Stop all the
        // same.
        if (thread.joinable())
            thread.join();
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard l(mx);
        return calls;
    }
};

class UDisks : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/hvk-udisks-XXXXXX";
        dir = mkdtemp(tmpl);
        // With --fork the daemon outlives the command, so pclose does not wait for it to end. Its
        // address is read from the first output line and its process id from the second.
        const std::string cmd
            = "dbus-daemon --session --fork --print-address=1 --print-pid=1 --address=unix:path=" + dir + "/bus";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[512];
        std::string address;
        if (std::fgets(line, sizeof line, p))
            address = line;
        if (std::fgets(line, sizeof line, p))
            daemon = std::atoi(line);
        pclose(p);
        // fgets keeps the line end, which would otherwise become part of the address.
        while (!address.empty() && (address.back() == '\n' || address.back() == '\r'))
            address.pop_back();
        ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
        ASSERT_GT(daemon, 0);
        // sd_bus_open_system reads this variable, so it must be set before the service or a client
        // connects.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    void TearDown() override
    {
        // The service leaves while its bus still runs; the daemon is ended only afterwards.
        service.Stop();
        // The check matters: kill with -1, the initial value, would signal every process the user
        // may signal.
        if (daemon > 0)
            kill(daemon, SIGTERM);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        std::error_code ec; // the bus daemon may remove its socket meanwhile
        std::filesystem::remove_all(dir, ec);
    }
    // Blocks until Serve has reported. get_future may be called only once on a promise, so call
    // this once per test.
    bool ServiceUp() { return service.ready.get_future().get(); }

    std::string dir;
    pid_t daemon = -1;
    FakeUDisks service;
};

TEST(UDisksPath, TheBlockObjectIsNamedAfterTheDevice)
{
    EXPECT_EQ(UDisksBlockPath("/dev/sr0"), "/org/freedesktop/UDisks2/block_devices/sr0");
    // Characters outside letters and digits become an underscore and their hex code: '-' is 0x2d
    // and '.' is 0x2e, so sr-1.x gives sr_2d1_2ex.
    EXPECT_EQ(UDisksBlockPath("/nowhere/sr-1.x"), "/org/freedesktop/UDisks2/block_devices/sr_2d1_2ex");
}

TEST_F(UDisks, UnmountAndEjectGoToTheService)
{
    const std::string device = "/nowhere/sr7";
    service.Start(device);
    ASSERT_TRUE(ServiceUp());
    const auto unmount = UDisksUnmount(device);
    EXPECT_TRUE(unmount.present);
    EXPECT_EQ(unmount.code, 0u);
    const auto eject = UDisksEject(device);
    EXPECT_TRUE(eject.present);
    EXPECT_EQ(eject.code, 0u);
    EXPECT_EQ(service.Calls(),
        (std::vector<std::string> {UDisksBlockPath(device) + " Unmount", std::string(kDrive) + " Eject"}));
    // A device another program uses is refused as such.
    service.busy = true;
    // A refusal is still an answer, so present stays true and the code carries the reason.
    const auto refused = UDisksUnmount(device);
    EXPECT_TRUE(refused.present);
    EXPECT_EQ(refused.code, 5u);
    // A device the service does not know is not its to unmount.
    EXPECT_FALSE(UDisksUnmount("/nowhere/sr8").present);
    // busy is still set, but no object is registered for sr8, so the call never reaches Method and
    // the device counts as absent.
    EXPECT_FALSE(UDisksEject("/nowhere/sr8").present);
}

TEST_F(UDisks, WithoutTheServiceOrABusItIsAbsent)
{
    // Here the bus runs but nobody owns the service's name; further down the address points to a
    // socket that does not exist. Both must read as absent.
    EXPECT_FALSE(UDisksUnmount("/nowhere/sr7").present);
    EXPECT_FALSE(UDisksEject("/nowhere/sr7").present);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir + "/no-bus").c_str(), 1);
    EXPECT_FALSE(UDisksUnmount("/nowhere/sr7").present);
    EXPECT_FALSE(UDisksEject("/nowhere/sr7").present);
}

} // namespace
