#include "ExpTarget.h"

#include "MessError.h"
#include "STLHelper.h"
#include "Win32Error.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kErrAccessDenied = 5;
constexpr uint32_t kErrBusy = 32; // sharing violation

std::string Resolved(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec)
        return path;
    const fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal().string() : c.string();
}

// What the writers add behind a work name: the recording writer's journal and its whole-file
// temporary, the MP4 writer's partial file, the web rewrite's copy and its own temporary.
bool IsWorkSuffix(std::string_view s)
{
    if (s.size() == 9 && s.substr(0, 2) == ".~") // "<name>.~XXXXXX"
        s = {};
    else if (s.size() > 9 && s.substr(s.size() - 9, 2) == ".~")
        s.remove_suffix(9);
    if (s.empty() || s == ".hvkjournal" || s == ".partial")
        return true;
    if (s.substr(0, 4) != ".tmp")
        return false;
    for (char c : s.substr(4))
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

CExpTarget::CExpTarget(std::string path) : m_path(std::move(path)), m_work(m_path + ".part") { }

CExpTarget::~CExpTarget()
{
    Discard();
}

bool CExpTarget::SameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    struct stat sa {
    }, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return Resolved(a) == Resolved(b);
}

bool CExpTarget::IsWorkFileOf(const std::string& target, const std::string& name)
{
    const std::string base = fs::path(target).filename().string();
    if (base.empty() || name.size() <= base.size() || name.compare(0, base.size(), base) != 0)
        return false;
    const std::string_view rest = std::string_view(name).substr(base.size());
    // An older export of an MP4 wrote "<target>.partial" itself.
    if (rest == ".partial")
        return true;
    return rest.substr(0, 5) == ".part" && IsWorkSuffix(rest.substr(5));
}

bool CExpTarget::Begin(const std::string& source, CMessError* err)
{
    if (SameFile(m_path, source) || SameFile(m_work, source)) {
        err->SetError("EXT3SELFQ8ZK1WB", kErrAccessDenied,
            FormatStr("Cannot save the file \"%s\". This file is opened. Save the file with another file name or to "
                      "another location.",
                m_path.c_str()),
            FormatStr("recording: %s", source.c_str()));
        return false;
    }
    // One export at a time writes under a name; a killed export's claim dies with it.
    m_source = source;
    m_claim = std::make_unique<hvk::platform::NamedMutex>("export:" + Resolved(m_path));
    const uint32_t code = m_claim->Lock(0);
    if (code == hvk::platform::kErrTimeout) {
        m_claim.reset();
        err->SetError("EXT7BUSYW2QN4XD", kErrBusy,
            FormatStr("The file \"%s\" is being written by another export.", m_path.c_str()));
        return false;
    }
    // Without a lock folder the name is not claimed: nothing is taken for stale then.
    if (code == 0)
        RemoveStale(source);
    else
        m_claim.reset();
    m_open = true;
    return true;
}

void CExpTarget::RemoveStale(const std::string& source) const
{
    const fs::path folder = fs::path(Resolved(m_path)).parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsWorkFileOf(m_path, name) && !SameFile(it->path().string(), source)
            && it->symlink_status(ec).type() == fs::file_type::regular)
            fs::remove(it->path(), ec);
        ec.clear();
    }
}

bool CExpTarget::Commit(CMessError* err)
{
    if (!m_open) {
        err->SetError("EXT5NOWKZ3QD8TM", 6, {}, m_path);
        return false;
    }
    if (std::rename(m_work.c_str(), m_path.c_str()) != 0) {
        err->SetError("EXT9RNMXK4ZW2QB", hvk::platform::LastWin32Error(),
            FormatStr("The file \"%s\" cannot be written.", m_path.c_str()), m_work + " -> " + m_path);
        Discard();
        return false;
    }
    m_open = false;
    Discard();
    return true;
}

void CExpTarget::Discard()
{
    if (m_open) {
        ::unlink(m_work.c_str()); // a file only: a folder of that name is not ours
        // The writers' own files beside the work file (they are ours while the name is claimed).
        if (m_claim)
            RemoveStale(m_source);
        m_open = false;
    }
    m_claim.reset();
}
