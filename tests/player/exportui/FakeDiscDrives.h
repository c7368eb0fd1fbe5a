// Drives the test sets up behind the drive layer: what each tells when opened, how it
// answers the blank test, its free space, and a write that runs poll by poll.
#pragma once
#include "DiscDrives.h"

#include <deque>
#include <map>
#include <memory>

using namespace hvk::platform;

// Plays disc drives for tests, each from a script. FakeDrives owns one FakeDisc per address; it
// holds the prepared answers and the record of calls. Every Open makes a new FakeDrive that works
// on that disc by reference, so a test can read the counters after the drive object is gone, but
// the discs have to outlive their drives. A write goes from StartAudioWrite through PollWrite
// until idle, then WriteResult.
struct FakeDisc {
    DiscDriveDesc desc;
    uint32_t openCode = 0;                           // what Open answers
    std::deque<DiscState> states {DiscState::Blank}; // blank test answers; the last repeats
    uint32_t profile = 0x09;
    int64_t freeSectors = 360000;
    // The write: one poll per status, then idle.
    std::vector<DiscWriteStatus> polls;
    // Makes every poll fail, before the script or a cancel is looked at.
    bool pollFails = false;
    uint32_t result = 0;
    // What happened.
    int acquires = 0, releases = 0, ejects = 0, cancels = 0;
    std::vector<std::vector<std::string>> writes;
    bool acquired = false;
};

class FakeDrive : public IDiscDrive {
public:
    explicit FakeDrive(FakeDisc& d) : m_d(d) { }
    const DiscDriveDesc& Desc() const override { return m_d.desc; }
    uint32_t Acquire() override
    {
        ++m_d.acquires;
        m_d.acquired = true;
        return 0;
    }
    void Release() override
    {
        ++m_d.releases;
        m_d.acquired = false;
    }
    bool Acquired() const override { return m_d.acquired; }
    std::string Owner() override { return "other"; }
    uint32_t GetDiscState(DiscState* s) override
    {
        *s = m_d.states.front();
        // The last state is never removed, so {A, B} answers A, B, B and so on. The list must not
        // be empty, because front() needs an entry.
        if (m_d.states.size() > 1)
            m_d.states.pop_front();
        return 0;
    }
    uint32_t MediaProfile() override { return m_d.profile; }
    int64_t FreeSectors() override { return m_d.freeSectors; }
    uint32_t StartAudioWrite(const std::vector<std::string>& files, bool) override
    {
        m_d.writes.push_back(files);
        m_next = 0;
        return 0;
    }
    bool PollWrite(DiscWriteStatus* s) override
    {
        if (m_d.pollFails)
            return false;
        if (m_cancelled || m_next >= m_d.polls.size()) {
            *s = {};
            return true;
        }
        *s = m_d.polls[m_next++];
        // Set here for every scripted status, so a test need not mark it itself.
        s->busy = true;
        return true;
    }
    void CancelWrite() override
    {
        ++m_d.cancels;
        // Ends the script: the next poll is idle, and WriteResult reports the cancel whatever
        // result was prepared.
        m_cancelled = true;
    }
    uint32_t WriteResult() override { return m_cancelled ? DiscCode::kCancelled : m_d.result; }
    uint32_t Eject() override
    {
        ++m_d.ejects;
        // Ejecting also gives up the drive, without counting as a release.
        m_d.acquired = false;
        return 0;
    }
    std::string LastMessage() override { return m_d.result ? "the drive said no" : ""; }

private:
    FakeDisc& m_d;
    size_t m_next = 0;
    bool m_cancelled = false;
};

class FakeDrives : public IDiscDrives {
public:
    // A map keeps its entries in place when others are added, so references from Add and those
    // inside open drives stay valid.
    std::map<std::string, FakeDisc> discs; // by address
    uint32_t scanCode = 0;

    FakeDisc& Add(const std::string& address, std::vector<uint32_t> profiles = {0x08, 0x09, 0x0A})
    {
        // Adding an address again rewrites its description but keeps its script and counters.
        FakeDisc& d = discs[address];
        d.desc.address = address;
        d.desc.vendor = "HVK";
        d.desc.product = "Writer";
        d.desc.revision = "1.0";
        d.desc.volumes = {address};
        d.desc.profiles = std::move(profiles);
        return d;
    }
    uint32_t Scan(std::vector<std::string>* addresses) override
    {
        addresses->clear();
        for (const auto& [a, d] : discs)
            addresses->push_back(a);
        // The addresses are filled in even when an error code is returned.
        return scanCode;
    }
    uint32_t Open(const std::string& address, std::unique_ptr<IDiscDrive>* drive) override
    {
        // An unknown address fails first, then the prepared code is returned; in both cases the
        // caller's pointer is left alone.
        auto it = discs.find(address);
        if (it == discs.end())
            return DiscCode::kFail;
        if (it->second.openCode)
            return it->second.openCode;
        *drive = std::make_unique<FakeDrive>(it->second);
        return 0;
    }
    std::string LastMessage() override { return {}; }
};
