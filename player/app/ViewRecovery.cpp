/*
 * Keeps the edited notes and bookmarks of a recording in an XML file of its own and puts them back
 * into the open work file later. Write nests the notes and bookmark documents in one HvkRecovery
 * element; Apply parses that file into a KeptEdits and only then touches the work file. Both ends
 * meet through PathFor, which must give the same path for the same recording name, or Find no
 * longer sees the file. Apply leaves the file in place; Remove deletes it.
 */
#include "ViewRecovery.h"

#include "HvkBook.h"
#include "HvkFNote.h"
#include "HvkXml.h"
#include "MessError.h"
#include "WorkFile.h"
#include "XMLBase.h"
#include "XdgFolders.h"

#include <fcntl.h>
#include <mxml.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The result names files on disk, so a change to either constant or to the order of the steps
// would orphan those already kept. The product wraps modulo 2^64, and unsigned char keeps bytes
// from 0x80 up from being sign-extended.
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
    // A declaration is allowed only at the very start of an XML document, so an embedded one has
    // to go. An unterminated one gives an empty string.
    if (xml.compare(0, 5, "<?xml") != 0)
        return xml;
    const size_t end = xml.find("?>");
    return end == std::string::npos ? std::string() : xml.substr(end + 2);
}

// write() may take only part of the data, so the loop goes on from where it stopped. The fsync
// comes before the caller's rename, so that after a crash the final name does not stand for data
// that never reached the disk.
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

// One document's root element inside an element of the recovery file.
XMLNode KeptRoot(XMLNode recovery, const char* part)
{
    XMLNode el = XMLBase::FindElement(recovery, part);
    return el ? XMLBase::FindElement(el, "Root") : nullptr;
}

// What a recovery file holds, read whole before anything is applied.
struct KeptEdits {
    // Unset means that no notes were kept, which leaves the recording's own alone; empty notes
    // would overwrite them.
    std::optional<WorkNotesData> notes;
    std::vector<CHvkBookMark> marks;
    std::vector<uint32_t> deleted;
};

// On false, out may be partly filled and must be dropped. Missing notes or bookmarks are no error.
bool ReadKept(const std::string& text, uint32_t version, const HvkWaveFields& w, KeptEdits& out, COneErrInfo* err)
{
    XMLBase xml;
    XMLNode root = xml.LoadFromData(text.data(), text.size()) ? xml.GetRoot() : nullptr;
    const char* name = root ? mxmlGetElement(root) : nullptr;
    if (!name || std::strcmp(name, "HvkRecovery") != 0) {
        err->SetError("VRECOVERYREAD2", 13, "The file is not a recovery file of the player.", nullptr);
        return false;
    }
    if (XMLNode notesRoot = KeptRoot(root, "Notes")) {
        if (XMLNode fl = XMLBase::FindElement(notesRoot, "fl")) {
            structHvkFNote n;
            if (!CHvkFNote::ParseXml(version, xml, fl, n, err))
                return false;
            WorkNotesData d;
            d.strText = n.strNote;
            for (const HvkFNoteItem& item : n.items) {
                d.names.push_back(item.strName);
                d.values.push_back(item.strValue);
            }
            out.notes = std::move(d);
        }
    }
    XMLNode list = nullptr;
    if (XMLNode bookRoot = KeptRoot(root, "Bookmarks"))
        list = XMLBase::FindElement(bookRoot, "bmLst");
    if (!list)
        return true;
    return HvkXmlForEachElement(list, [&](XMLNode bm) {
        int32_t id = 0, deleted = 0;
        // A deletion is recognised before the full parse, as only its id is needed.
        if (HvkXmlAttr(bm, "DELETE", deleted) && deleted == 1) {
            if (!HvkXmlAttr(bm, "IDMARK", id)) {
                err->SetError("VRECOVERYREAD3", 13, "A kept deletion names no bookmark.", nullptr);
                return false;
            }
            out.deleted.push_back(uint32_t(id));
            return true;
        }
        CHvkBookMark m;
        if (!CHvkBookMark::ReadXml(version, w, xml, bm, m, err))
            return false;
        out.marks.push_back(std::move(m));
        return true;
    });
}

} // namespace

std::string CViewRecovery::Folder()
{
    const std::string base = hvk::platform::GetSpecialFolderPath(hvk::platform::SpecialFolder::AppData);
    // Without this test an unknown data folder would give a path at the file system's root.
    return base.empty() ? std::string() : base + "/Varnel/HalvernPlayer/recovery/";
}

std::string CViewRecovery::PathFor(const std::string& recording)
{
    const std::string folder = Folder();
    if (folder.empty() || recording.empty())
        return {};
    // Sixteen hex digits and the terminating null. The digest tells apart recordings of the same
    // file name in different folders.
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
    // O_TRUNC clears what an interrupted write left behind; the mode gives access to the owner
    // alone.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        err->SetError("VRECOVERYWRITE3", uint32_t(errno), {}, temp);
        return false;
    }
    const bool written = WriteAll(fd, xml);
    // close() may overwrite errno, so the error of the write is saved first.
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

bool CViewRecovery::Apply(CWorkFile& wf, const std::string& path, CMessError* err)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A stream need not set errno when it fails to open, hence the fallback.
        err->SetError("VRECOVERYREAD1", uint32_t(errno ? errno : ENOENT), {}, path);
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KeptEdits kept;
    COneErrInfo readErr;
    if (!ReadKept(text, wf.hvk.GetVersion(), wf.hvk.GetWaveFields(), kept, &readErr)) {
        err->SetError("VRECOVERYREAD4", readErr.GetCode() ? readErr.GetCode() : 13u, readErr.GetText(), path);
        return false;
    }
    if (kept.notes)
        wf.info.SetData(*kept.notes);
    // Deletions go first, so a bookmark kept under a deleted id is still added afterwards.
    for (uint32_t id : kept.deleted)
        wf.book.DeleteItems(&id, 1);
    for (const CHvkBookMark& m : kept.marks) {
        const auto id = uint32_t(m.nId);
        if (wf.book.FindItem(id))
            wf.book.DeleteItems(&id, 1);
        CBookItem item;
        CWorkBook::RecordToItem(m, item);
        wf.book.AddItem(item);
    }
    return true;
}
