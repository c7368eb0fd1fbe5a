#include "ViewRecovery.h"

#include "MessError.h"
#include "WorkFile.h"
#include "XdgFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

uint64_t Fnv1a(const std::string& text)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// One document's elements, to be put inside another.
std::string WithoutDeclaration(const std::string& xml)
{
    if (xml.compare(0, 5, "<?xml") != 0)
        return xml;
    const size_t end = xml.find("?>");
    return end == std::string::npos ? std::string() : xml.substr(end + 2);
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return ::fsync(fd) == 0;
}

} // namespace

std::string CViewRecovery::Folder()
{
    const std::string base = hvk::platform::GetSpecialFolderPath(hvk::platform::SpecialFolder::AppData);
    return base.empty() ? std::string() : base + "/Varnel/HalvernPlayer/recovery/";
}

std::string CViewRecovery::PathFor(const std::string& recording)
{
    const std::string folder = Folder();
    if (folder.empty() || recording.empty())
        return {};
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Fnv1a(recording)));
    return folder + fs::path(recording).filename().string() + "." + digest + ".xml";
}

bool CViewRecovery::Write(CWorkFile& wf, std::string* path, CMessError* err)
{
    const std::string target = PathFor(wf.GetWFileName());
    if (target.empty()) {
        err->SetError("VRECOVERYWRITE1", 3, "The user's data folder is not known.");
        return false;
    }
    // The notes and the container's records of the bookmarks, as a save would write them.
    wf.WriteFooters(wf.GetEndPos(true), false);
    WorkNotesData notes;
    wf.info.GetData(notes);
    std::string notesXml, bookXml;
    if (!wf.BuildNotesXml(notes, &notesXml) || !wf.BuildXml(&bookXml)) {
        err->SetFrom(g_MessErr);
        err->AddPoint("VRECOVERYWRITE2");
        return false;
    }
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HvkRecovery>\n<Notes>\n"
        + WithoutDeclaration(notesXml) + "\n</Notes>\n<Bookmarks>\n" + WithoutDeclaration(bookXml)
        + "\n</Bookmarks>\n</HvkRecovery>\n";
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    // A new file under a temporary name, renamed over an older one only when complete.
    const std::string temp = target + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        err->SetError("VRECOVERYWRITE3", uint32_t(errno), {}, temp);
        return false;
    }
    const bool written = WriteAll(fd, xml);
    const int code = errno;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), target.c_str()) != 0) {
        err->SetError("VRECOVERYWRITE4", uint32_t(written ? errno : code), {}, target);
        ::unlink(temp.c_str());
        return false;
    }
    *path = target;
    return true;
}

std::string CViewRecovery::Find(const std::string& recording)
{
    const std::string p = PathFor(recording);
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec) ? p : std::string();
}

void CViewRecovery::Remove(const std::string& path)
{
    std::error_code ec;
    fs::remove(path, ec);
}
