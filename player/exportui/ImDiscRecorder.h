// One optical drive as the burner uses it: its identity, volume paths, profiles and feature
// codes read once, exclusive access and ejection. Every failure is recorded in the error
// object given at construction.
#pragma once
#include "DiscDrives.h"

#include <memory>
#include <string>
#include <vector>

class CMessError;

class CImDiscRecorder {
public:
    explicit CImDiscRecorder(
        CMessError* err, std::shared_ptr<hvk::platform::IDiscDrives> drives = hvk::platform::SystemDiscDrives());
    ~CImDiscRecorder();
    CImDiscRecorder(const CImDiscRecorder&) = delete;
    CImDiscRecorder& operator=(const CImDiscRecorder&) = delete;

    // Opens the drive of the id (its address) and reads what it tells; false when it cannot
    // be opened or has no profile a disc can be burnt on.
    bool Init(const std::string& uniqueId);
    void Free();

    std::string GetUniqueId() const { return m_uniqueId; }
    std::string GetVendor() const { return m_vendor; }
    std::string GetProduct() const { return m_product; }
    // The first volume path, or all of them joined with ", ".
    std::string GetVolume(bool all) const;
    std::string GetVolumes() const { return GetVolume(true); }
    // A volume path begins the drive text, at a path boundary.
    bool MatchesDrive(const std::string& drive) const;

    bool AcquireExclusive(bool force, const std::string& clientName);
    bool ReleaseExclusive();
    bool HoldsExclusive() const;
    bool Eject();
    bool CanLoadMedia();
    std::string GetExclusiveOwner();
    std::string GetRevision();
    std::string GetCurrentProfiles();
    std::string GetCurrentFeatures();
    std::string GetSupportedProfiles() const;
    std::string GetSupportedFeatures() const;
    std::string GetInfoText();

    // The opened drive (null before Init) for the track writer.
    hvk::platform::IDiscDrive* Drive() const { return m_drive.get(); }
    CMessError* Err() const { return m_err; }

private:
    bool Record(const char* site, uint32_t code);

    CMessError* m_err;
    std::shared_ptr<hvk::platform::IDiscDrives> m_drives;
    std::unique_ptr<hvk::platform::IDiscDrive> m_drive;
    std::string m_uniqueId, m_vendor, m_product;
    std::vector<std::string> m_volumes;
    std::vector<uint32_t> m_profiles, m_features;
};
