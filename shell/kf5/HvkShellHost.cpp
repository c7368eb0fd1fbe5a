/*
 * Loads the filter and the property handler library once per process and reads recordings through
 * their COM-style interfaces. Instance builds the single host, whose constructor finds both entry
 * points; ContentTexts and Properties then rewind the caller's stream, create a fresh object
 * through Open, copy its texts out as UTF-8 and release it. A library that could not be loaded
 * leaves its entry point null, and the matching call returns an empty list.
 */
#include "HvkShellHost.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

const PROPERTYKEY kContents = {{0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}}, 19};

bool SameGuid(const GUID& a, const GUID& b)
{
    // Comparing bytes works because the members of a GUID fill its 16 bytes without padding.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string Utf8(const char16_t* p, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = p[i];
        // A surrogate pair takes two units, so i moves on inside the expression: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n)
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[++i]) - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// An object of the library's class, initialised with the stream; null when any step fails.
template<class T> T* Open(HvkDllGetClassObjectFn getClassObject, const CLSID& clsid, const IID& iid, IStream* stream)
{
    // T must be the interface that iid names, since the void pointer is cast to it unchecked. The
    // factory and the initialising interface are released here; the returned object carries one
    // reference that the caller must release.
    if (!getClassObject)
        return nullptr;
    void* out = nullptr;
    if (getClassObject(&clsid, &IID_IClassFactory, &out) != S_OK)
        return nullptr;
    auto* factory = static_cast<IClassFactory*>(out);
    void* object = nullptr;
    const HRESULT hr = factory->CreateInstance(nullptr, &iid, &object);
    factory->Release();
    if (hr != S_OK)
        return nullptr;
    auto* t = static_cast<T*>(object);
    void* init = nullptr;
    HRESULT ok = t->QueryInterface(&IID_IInitializeWithStream, &init);
    if (ok == S_OK) {
        ok = static_cast<IInitializeWithStream*>(init)->Initialize(stream, STGM_READ);
        static_cast<IInitializeWithStream*>(init)->Release();
    }
    // An object that did not take the stream is of no use, so its reference is dropped here and
    // the caller sees only null.
    if (ok != S_OK) {
        t->Release();
        return nullptr;
    }
    return t;
}

} // namespace

HvkShellHost& HvkShellHost::Instance()
{
    static HvkShellHost host;
    return host;
}

HvkShellHost::HvkShellHost()
{
    const std::vector<std::string> folders = LibraryFolders();
    m_filter = Load(folders, "libhvkfilt.so");
    m_handler = Load(folders, "libhvkprop.so");
}

std::vector<std::string> HvkShellHost::LibraryFolders()
{
    std::vector<std::string> folders;
    // An empty variable counts as unset; otherwise its folder would be tried as the root folder.
    if (const char* env = std::getenv("HVK_SHELL_LIBDIR"); env && *env)
        folders.push_back(env);
    Dl_info info {};
    char real[PATH_MAX];
    // dladdr names the file this function was loaded from, which is the plugin and not the host
    // program. realpath resolves links first, so the steps up start from the real folder: from
    // /usr/lib/qt5/plugins/kf5/kfilemetadata they reach /usr/lib, and the first folder tried there
    // is /usr/lib/hvplayer.
    if (dladdr(reinterpret_cast<void*>(&HvkShellHost::LibraryFolders), &info) && info.dli_fname
        && ::realpath(info.dli_fname, real)) {
        std::string dir = real;
        dir.erase(dir.rfind('/'));
        // Four levels up from kfilemetadata is the library folder of an install, or the build.
        const std::string up = dir + "/../../../..";
        folders.push_back(up + "/hvplayer");
        folders.push_back(up);
    }
    return folders;
}

HvkDllGetClassObjectFn HvkShellHost::Load(const std::vector<std::string>& folders, const char* file)
{
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + file;
        // Only a missing or unreadable file moves the search on. The first readable one decides,
        // and if it fails to load, later folders are not tried. The handle is never closed, which
        // keeps the returned function valid until the process ends.
        if (::access(path.c_str(), R_OK) != 0)
            continue;
        // Local: the libraries' own symbols never meet the host's.
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        return lib ? reinterpret_cast<HvkDllGetClassObjectFn>(dlsym(lib, "DllGetClassObject")) : nullptr;
    }
    return nullptr;
}

namespace {

// Every library reads the recording from its start.
void Rewind(IStream* stream)
{
    uint64_t at = 0;
    stream->Seek(0, STREAM_SEEK_SET, &at);
}

} // namespace

std::vector<std::string> HvkShellHost::ContentTexts(IStream* stream) const
{
    std::vector<std::string> texts;
    Rewind(stream);
    IFilter* filter = Open<IFilter>(m_filter, CLSID_HvkFilter, IID_IFilter, stream);
    if (!filter)
        return texts;
    STAT_CHUNK st {};
    char16_t piece[256];
    while (filter->GetChunk(&st) == S_OK) {
        const bool contents
            = SameGuid(st.attribute.guidPropSet, kContents.fmtid) && st.attribute.psProperty.u.propid == kContents.pid;
        std::u16string text;
        for (;;) {
            // size goes in as the room in the buffer and comes back as the units delivered, so it
            // must be set anew for each piece.
            uint32_t size = 256;
            const HRESULT hr = filter->GetText(&size, piece);
            if (hr != S_OK && hr != FILTER_S_LAST_TEXT)
                break;
            // The append comes before the test for the last piece because that piece carries text
            // too. Pieces are joined as UTF-16 and converted later, so a surrogate pair split
            // between two of them stays whole.
            text.append(piece, size);
            if (hr == FILTER_S_LAST_TEXT)
                break;
        }
        if (contents && !text.empty())
            texts.push_back(Utf8(text.data(), text.size()));
    }
    filter->Release();
    return texts;
}

std::vector<HvkShellEntry> HvkShellHost::Properties(IStream* stream) const
{
    std::vector<HvkShellEntry> entries;
    Rewind(stream);
    IPropertyStore* store = Open<IPropertyStore>(m_handler, CLSID_HvkPropHandler, IID_IPropertyStore, stream);
    if (!store)
        return entries;
    uint32_t count = 0;
    store->GetCount(&count);
    for (uint32_t i = 0; i < count; ++i) {
        PROPERTYKEY key {};
        PROPVARIANT value {};
        if (store->GetAt(i, &key) != S_OK || store->GetValue(&key, &value) != S_OK)
            continue;
        // Values that are not text are skipped. The text is copied into the entry before
        // HvkPropVariantClear frees the value.
        if (value.vt == VT_LPWSTR && value.u.pwszVal)
            entries.push_back({key.pid, Utf8(value.u.pwszVal, std::char_traits<char16_t>::length(value.u.pwszVal))});
        HvkPropVariantClear(&value);
    }
    store->Release();
    return entries;
}
