/*
 * Opens one drive through the shared drive layer and keeps copies of its identity, volumes and
 * supported profiles and features. Init must succeed before the other calls are of use; it starts
 * with Free, so one object can be moved from drive to drive. Exclusive access belongs to the open
 * drive, and Free gives it back before closing, also from the destructor. Calls the drive layer
 * refuses go through Record, which fills the caller's error object.
 */
#include "ImDiscRecorder.h"

#include "ImDiscMaster.h"
#include "ImDiscNames.h"
#include "MessError.h"
#include "STLHelper.h"

#include <algorithm>

using namespace hvk::platform;

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 would be where char is signed.
std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

} // namespace

// The error object is borrowed and used without a null test, so it must exist and outlive the
// recorder.
CImDiscRecorder::CImDiscRecorder(CMessError* err, std::shared_ptr<IDiscDrives> drives)
    : m_err(err), m_drives(std::move(drives))
{ }

CImDiscRecorder::~CImDiscRecorder()
{
    Free();
}

// Joins the text of the code with the last message of the open drive, or of the drive layer when
// none is open. It returns false so that a failing call can end with "return Record(...)".
bool CImDiscRecorder::Record(const char* site, uint32_t code)
{
    std::string text = CImDiscMaster::GetErrorText(code, nullptr);
    const std::string detail = m_drive ? m_drive->LastMessage() : (m_drives ? m_drives->LastMessage() : "");
    if (!detail.empty())
        text += detail;
    m_err->SetError(site, code, text);
    return false;
}

void CImDiscRecorder::Free()
{
    // The lock has to go back while the drive object still exists.
    if (m_drive && m_drive->Acquired())
        m_drive->Release();
    m_drive.reset();
    m_uniqueId.clear();
    m_vendor.clear();
    m_product.clear();
    m_volumes.clear();
    m_profiles.clear();
    m_features.clear();
}

bool CImDiscRecorder::Init(const std::string& uniqueId)
{
    Free();
    m_uniqueId = uniqueId;
    if (!m_drives) {
        m_err->SetError("RTZINAIZCQYF4X5", DiscCode::kFail, CImDiscMaster::GetErrorText(DiscCode::kFail, nullptr));
        return false;
    }
    if (const uint32_t rc = m_drives->Open(uniqueId, &m_drive))
        return Record("7L9NP77WHFA3FYK", rc);
    const DiscDriveDesc& d = m_drive->Desc();
    m_product = d.product;
    m_vendor = d.vendor;
    // A false return from here on leaves the drive open and the fields partly filled until the
    // next Free. The error is stored with code 0, and the text alone tells the cause.
    if (d.volumes.empty()) {
        m_err->SetError("TOI0TBXXYAM6FZB", 0, CImDiscMaster::GetErrorText(13, nullptr));
        return false;
    }
    m_volumes = d.volumes;
    m_profiles = d.profiles;
    // none_of is true for an empty list, so a drive that reports no profiles is refused too.
    if (std::none_of(m_profiles.begin(), m_profiles.end(), IsRecordableProfile)) {
        m_err->SetError("QWHPM42PRCB7BMA", 0, CImDiscMaster::GetErrorText(29, nullptr),
            FormatStr("DevId = %s\r\nSupportedProfiles = %s\r\n", uniqueId.c_str(), ProfileNames(m_profiles).c_str()));
        return false;
    }
    m_features = d.features;
    return true;
}

std::string CImDiscRecorder::GetVolume(bool all) const
{
    if (m_volumes.empty())
        return {};
    if (!all)
        return m_volumes.front();
    std::string out;
    for (const std::string& v : m_volumes)
        out += (out.empty() ? "" : ", ") + v;
    return out;
}

// The comparison ignores case and needs the whole path at the start of the text. A path ending in
// '/' is its own boundary: "/media/cd/" matches "/media/cd/a" but not "/media/cd". An empty drive
// text matches nothing.
bool CImDiscRecorder::MatchesDrive(const std::string& drive) const
{
    const std::string text = Upper(drive);
    for (const std::string& v : m_volumes) {
        const std::string path = Upper(v);
        if (path.empty() || text.compare(0, path.size(), path) != 0)
            continue;
        // "/dev/sr1" serves "/dev/sr1" and "/dev/sr1/..." but not "/dev/sr10".
        if (text.size() == path.size() || path.back() == '/' || text[path.size()] == '/')
            return true;
    }
    return false;
}

// Without an open drive it returns false and leaves the error object untouched. When the drive
// refuses, its current owner is added to the recorded error, so the user can learn who holds it.
bool CImDiscRecorder::AcquireExclusive(bool, const std::string&)
{
    if (!m_drive)
        return false;
    if (const uint32_t rc = m_drive->Acquire()) {
        Record("1SVMBOJXA522J8E", rc);
        m_err->AddTextExt(m_drive->Owner());
        return false;
    }
    return true;
}

// True means just that a drive is open; it does not tell whether the lock was held before.
bool CImDiscRecorder::ReleaseExclusive()
{
    if (!m_drive)
        return false;
    m_drive->Release();
    return true;
}

bool CImDiscRecorder::HoldsExclusive() const
{
    return m_drive && m_drive->Acquired();
}

bool CImDiscRecorder::Eject()
{
    if (!m_drive)
        return false;
    if (const uint32_t rc = m_drive->Eject())
        return Record("ZTDE1010GNL1NTK", rc);
    return true;
}

bool CImDiscRecorder::CanLoadMedia()
{
    return m_drive && m_drive->Desc().canLoadMedia;
}

std::string CImDiscRecorder::GetExclusiveOwner()
{
    return m_drive ? m_drive->Owner() : std::string();
}

// An empty revision is recorded as an error, although the empty text is still returned.
// GetInfoText calls this, so even building the log line can change the error object.
std::string CImDiscRecorder::GetRevision()
{
    if (!m_drive)
        return {};
    if (m_drive->Desc().revision.empty())
        m_err->SetError("NMP2B3W7AS3XS8E", DiscCode::kFail, CImDiscMaster::GetErrorText(DiscCode::kFail, nullptr));
    return m_drive->Desc().revision;
}

// Current profiles and features are taken from the drive's description at each call, while the
// supported ones come from the copies made by Init.
std::string CImDiscRecorder::GetCurrentProfiles()
{
    return m_drive ? ProfileNames(m_drive->Desc().currentProfiles) : std::string();
}

std::string CImDiscRecorder::GetCurrentFeatures()
{
    return m_drive ? FeaturePageNames(m_drive->Desc().currentFeatures) : std::string();
}

std::string CImDiscRecorder::GetSupportedProfiles() const
{
    return ProfileNames(m_profiles);
}

std::string CImDiscRecorder::GetSupportedFeatures() const
{
    return FeaturePageNames(m_features);
}

std::string CImDiscRecorder::GetInfoText()
{
    return FormatStr("Vendor=[%s], Product=[%s], Revision=[%s], Volumes=[%s], Owner=[%s], CanLoadMedia=%i, "
                     "CurrentProfile=[%s], SupportedProfiles=[%s], CurrentFeatures=[%s], SupportedFeatures=[%s]",
        m_vendor.c_str(), m_product.c_str(), GetRevision().c_str(), GetVolumes().c_str(), GetExclusiveOwner().c_str(),
        CanLoadMedia() ? 1 : 0, GetCurrentProfiles().c_str(), GetSupportedProfiles().c_str(),
        GetCurrentFeatures().c_str(), GetSupportedFeatures().c_str());
}
