/* A host written in C: loads libhvkfilt.so by file, hands it a recording through an IStream of
 * its own and pulls every chunk, printing "<pid>: <text>" per chunk. Exits 0 when the walk
 * ended with FILTER_E_END_OF_CHUNKS, the expected text was among the chunks and the library
 * can be unloaded afterwards.
 * Usage: PullChunks LIBRARY RECORDING EXPECTED-TEXT */
#include "HvkShellApi.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Backs the IStream handed to the library with one block of memory. The object lives on main's
   stack, so its count never frees anything; it only lets main see at the end whether the library
   gave back each reference it took. */
typedef struct MemStream {
    /* Must stay the first member: every Ms function casts the IStream pointer straight back to a
       MemStream. */
    IStream iface;
    unsigned char* data;
    uint64_t size;
    /* May lie past size, since MsSeek refuses only places before the start. */
    uint64_t pos;
    uint32_t refs;
} MemStream;

static HRESULT MsQueryInterface(IStream* self, const IID* iid, void** out)
{
    (void)self;
    (void)iid;
    *out = NULL;
    /* Refuses every interface, IUnknown included, so the library has to work with the IStream
       pointer it was given. */
    return E_NOINTERFACE;
}
static uint32_t MsAddRef(IStream* self)
{
    return ++((MemStream*)self)->refs;
}
static uint32_t MsRelease(IStream* self)
{
    return --((MemStream*)self)->refs;
}
static HRESULT MsRead(IStream* self, void* buffer, uint32_t count, uint32_t* read)
{
    MemStream* s = (MemStream*)self;
    /* With pos past the end, the unsigned subtraction would wrap to a huge count, hence the test.
       Size 100, pos 90 and a request for 32 give n = 10, move pos to 100 and return S_FALSE. */
    uint64_t n = s->pos < s->size ? s->size - s->pos : 0;
    if (n > count)
        n = count;
    memcpy(buffer, s->data + s->pos, (size_t)n);
    s->pos += n;
    if (read)
        *read = (uint32_t)n;
    return n == count ? S_OK : S_FALSE;
}
static HRESULT MsWrite(IStream* self, const void* b, uint32_t c, uint32_t* w)
{
    (void)self, (void)b, (void)c, (void)w;
    return STG_E_ACCESSDENIED;
}
static HRESULT MsSeek(IStream* self, int64_t move, uint32_t origin, uint64_t* newPos)
{
    MemStream* s = (MemStream*)self;
    /* Any origin other than SET or CUR counts from the end. Signed arithmetic lets a negative move
       work: -10 from the end of 100 bytes gives 90. */
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? (int64_t)s->pos : (int64_t)s->size;
    if (base + move < 0)
        return E_INVALIDARG;
    s->pos = (uint64_t)(base + move);
    if (newPos)
        *newPos = s->pos;
    return S_OK;
}
static HRESULT MsSetSize(IStream* self, uint64_t size)
{
    (void)self, (void)size;
    return E_NOTIMPL;
}
static HRESULT MsCopyTo(IStream* self, IStream* t, uint64_t c, uint64_t* r, uint64_t* w)
{
    (void)self, (void)t, (void)c, (void)r, (void)w;
    return E_NOTIMPL;
}
static HRESULT MsCommit(IStream* self, uint32_t f)
{
    (void)self, (void)f;
    return E_NOTIMPL;
}
static HRESULT MsRevert(IStream* self)
{
    (void)self;
    return E_NOTIMPL;
}
static HRESULT MsLock(IStream* self, uint64_t o, uint64_t c, uint32_t t)
{
    (void)self, (void)o, (void)c, (void)t;
    return E_NOTIMPL;
}
static HRESULT MsStat(IStream* self, STATSTG* out, uint32_t flag)
{
    memset(out, 0, sizeof *out);
    /* The size is the one thing reported; the name stays null from the memset whatever the flag
       asks, so the caller has no string to free. */
    out->cbSize = ((MemStream*)self)->size;
    (void)flag; /* no name */
    return S_OK;
}
static HRESULT MsClone(IStream* self, IStream** out)
{
    (void)self;
    *out = NULL;
    return E_NOTIMPL;
}

/* The initializers go by position and must follow the member order of IStreamVtbl. MsLock stands
   there twice because it answers for both locking and unlocking. */
static const IStreamVtbl kStreamVtbl = {MsQueryInterface, MsAddRef, MsRelease, MsRead, MsWrite, MsSeek, MsSetSize,
    MsCopyTo, MsCommit, MsRevert, MsLock, MsLock, MsStat, MsClone};

/* UTF-16 to UTF-8, surrogate pairs included. */
static void PutUtf8(char* out, size_t cap, const HVK_WCHAR* in, uint32_t n)
{
    size_t o = 0;
    /* Four bytes for the longest sequence and one for the terminator must still fit; text beyond
       that is dropped. */
    for (uint32_t i = 0; i < n && o + 4 < cap; ++i) {
        uint32_t c = in[i];
        /* D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98
           80. A high surrogate that is the last unit of the input is encoded alone, as three
           bytes. */
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n)
            c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
        if (c < 0x80) {
            out[o++] = (char)c;
        } else if (c < 0x800) {
            out[o++] = (char)(0xC0 | c >> 6);
            out[o++] = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[o++] = (char)(0xE0 | c >> 12);
            out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[o++] = (char)(0x80 | (c & 0x3F));
        } else {
            out[o++] = (char)(0xF0 | c >> 18);
            out[o++] = (char)(0x80 | ((c >> 12) & 0x3F));
            out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[o++] = (char)(0x80 | (c & 0x3F));
        }
    }
    out[o] = 0;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: PullChunks LIBRARY RECORDING EXPECTED-TEXT\n");
        return 2;
    }
    FILE* f = fopen(argv[2], "rb");
    if (!f)
        return 2;
    /* The count starts at 1 for main's own hold, the value the closing check expects to find
       again. */
    MemStream stream = {{&kStreamVtbl}, NULL, 0, 0, 1};
    fseek(f, 0, SEEK_END);
    stream.size = (uint64_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    /* The extra byte keeps the request above zero for an empty file, where malloc(0) could return
       null and look like a failure. */
    stream.data = malloc((size_t)stream.size + 1);
    if (!stream.data || fread(stream.data, 1, (size_t)stream.size, f) != stream.size)
        return 2;
    fclose(f);

    /* RTLD_NODELETE: dlclose leaves the library and what it loaded mapped. Libraries FFmpeg pulls
     * in (pixman, libgcrypt, libgomp) allocate when loaded and keep it for the process's life;
     * unmapped, their memory would look leaked to the leak checker, under frames it can no longer
     * name or suppress (and so would any real leak of ours). The static objects still end at exit. */
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    HvkDllGetClassObjectFn getClassObject = (HvkDllGetClassObjectFn)dlsym(lib, "DllGetClassObject");
    HvkDllCanUnloadNowFn canUnloadNow = (HvkDllCanUnloadNowFn)dlsym(lib, "DllCanUnloadNow");
    IClassFactory* factory = NULL;
    IFilter* filter = NULL;
    IInitializeWithStream* init = NULL;
    /* Each step needs the pointer the step before it filled in, and || stops at the first failure,
       so no null pointer is called through. */
    if (!getClassObject || !canUnloadNow
        || getClassObject(&CLSID_HvkFilter, &IID_IClassFactory, (void**)&factory) != S_OK
        || factory->lpVtbl->CreateInstance(factory, NULL, &IID_IFilter, (void**)&filter) != S_OK
        || filter->lpVtbl->QueryInterface(filter, &IID_IInitializeWithStream, (void**)&init) != S_OK
        || init->lpVtbl->Initialize(init, &stream.iface, STGM_READ) != S_OK) {
        fprintf(stderr, "the filter did not open the recording\n");
        return 4;
    }
    factory->lpVtbl->Release(factory);
    filter->lpVtbl->Init(filter, 0, 0, NULL, NULL);

    int found = 0, chunks = 0;
    STAT_CHUNK st;
    HRESULT hr;
    /* hr outlives the loop: the code that ended the walk decides the exit status. */
    while ((hr = filter->lpVtbl->GetChunk(filter, &st)) == S_OK) {
        HVK_WCHAR piece[32];
        char text[8192] = "";
        size_t used = 0;
        for (;;) {
            /* Set anew on each pass, because GetText takes the room in piece through it and hands
               back the number of units written. */
            uint32_t size = 32;
            HRESULT t = filter->lpVtbl->GetText(filter, &size, piece);
            /* FILTER_S_LAST_TEXT still delivers text, so that piece is converted before the loop
               ends; any other code brings none. */
            if (t != S_OK && t != FILTER_S_LAST_TEXT)
                break;
            PutUtf8(text + used, sizeof text - used, piece, size);
            used = strlen(text);
            if (t == FILTER_S_LAST_TEXT)
                break;
        }
        ++chunks;
        /* Chunk ids have to run 1, 2, 3 and so on without a gap. */
        if ((uint32_t)chunks != st.idChunk)
            return 5;
        printf("%u: %s\n", st.attribute.psProperty.u.propid, text);
        if (strstr(text, argv[3]))
            found = 1;
    }
    init->lpVtbl->Release(init);
    filter->lpVtbl->Release(filter);
    /* Asked only after init and filter are released, as an object still held would count against
       unloading. refs back at 1 shows that the library kept no hold on the stream. */
    const int unloadable = canUnloadNow() == S_OK && stream.refs == 1;
    dlclose(lib);
    free(stream.data);
    printf("%d chunks, end 0x%08X\n", chunks, (unsigned)hr);
    /* Status 6 covers three different failures; the line printed just before tells the end code
       and the number of chunks. */
    return hr == FILTER_E_END_OF_CHUNKS && found && unloadable ? 0 : 6;
}
