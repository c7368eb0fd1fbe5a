/* The binary interface of the two shell libraries (libhvkfilt.so, libhvkprop.so) towards the
 * program that loads them: the four exported entries, the records and the interfaces in the
 * layout and slot order desktop hosts of these libraries know from COM. Valid C and C++.
 *
 * Interfaces are structs whose first member points at a table of functions in slot order;
 * every function takes the interface pointer first. C++ code sees the same interfaces as
 * abstract classes (the vtable of such a class is that table). Result codes are COM's HRESULT
 * values (S_OK, E_FAIL, ...), which those hosts test for.
 *
 * Memory: everything a library hands out (texts, PROPVARIANT blocks and their strings) is
 * allocated with malloc; the caller frees it with free (HvkPropVariantClear frees a value's
 * string). The host implements IStream over the bytes of one recording. */
#ifndef HVK_SHELL_API_H
#define HVK_SHELL_API_H

#include <stddef.h>
#include <stdint.h>
#ifdef __cplusplus
#include <cstdlib>
#else
#include <stdlib.h>
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Signed on purpose: the top bit marks failure, so SUCCEEDED and FAILED need only compare with
   zero. */
typedef int32_t HRESULT;
/* Always 16-bit units. On Linux wchar_t has 32 bits, so wide literals must be written u"..." and
   not L"...". */
typedef char16_t HVK_WCHAR;

/* The cast turns codes with the top bit set into negative numbers: 0x80004005 becomes -2147467259. */
#define HVK_HR(v) ((HRESULT)(uint32_t)(v))
#define S_OK HVK_HR(0x00000000u)
/* Counts as success under SUCCEEDED. Where S_FALSE means "no", compare with S_OK instead. */
#define S_FALSE HVK_HR(0x00000001u)
#define E_NOTIMPL HVK_HR(0x80004001u)
#define E_NOINTERFACE HVK_HR(0x80004002u)
#define E_POINTER HVK_HR(0x80004003u)
#define E_FAIL HVK_HR(0x80004005u)
#define E_UNEXPECTED HVK_HR(0x8000FFFFu)
#define E_ACCESSDENIED HVK_HR(0x80070005u)
#define E_OUTOFMEMORY HVK_HR(0x8007000Eu)
#define E_INVALIDARG HVK_HR(0x80070057u)
#define CLASS_E_NOAGGREGATION HVK_HR(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE HVK_HR(0x80040111u)
#define STG_E_ACCESSDENIED HVK_HR(0x80030005u)
/* The ordinary end of the chunk loop, yet a failure code by sign: a caller must test for it before
   treating FAILED as an error. */
#define FILTER_E_END_OF_CHUNKS HVK_HR(0x80041700u)
#define FILTER_E_NO_MORE_TEXT HVK_HR(0x80041701u)
#define FILTER_E_NO_MORE_VALUES HVK_HR(0x80041702u)
#define FILTER_E_ACCESS HVK_HR(0x80041703u)
#define FILTER_E_NO_TEXT HVK_HR(0x80041705u)
/* A success code, unlike its neighbours: text was delivered with it, and no more follows in this
   chunk. */
#define FILTER_S_LAST_TEXT HVK_HR(0x00041709u)
/* A Win32 error code as a result (0 stays S_OK). */
#define HRESULT_FROM_WIN32(e) ((uint32_t)(e) == 0 ? S_OK : HVK_HR(0x80070000u | ((uint32_t)(e)&0xFFFFu)))
/* A plain Win32 code, not a result: as an HRESULT it would be positive and pass for success.
   HRESULT_FROM_WIN32 makes it 0x800704DF (1247 is 0x4DF). */
#define ERROR_ALREADY_INITIALIZED 1247u
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)

/* 16 bytes without padding, so two ids can be compared with memcmp. The first three fields are
   integers in the machine's byte order, so the bytes in memory differ from the written form on
   little-endian machines. */
typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef GUID FMTID;

/* A property is named by both members together; the same pid under another fmtid is another
   property. */
typedef struct PROPERTYKEY {
    FMTID fmtid;
    uint32_t pid;
} PROPERTYKEY;

/* Value kinds used by these libraries. */
#define VT_EMPTY 0
#define VT_LPWSTR 31

/* vt says which union member is valid. The reserved array keeps the union at 16 bytes and the
   whole record at 24, although a pointer alone would need less; arrays and caller-provided records
   depend on that size. */
typedef struct PROPVARIANT {
    uint16_t vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        HVK_WCHAR* pwszVal; /* VT_LPWSTR */
        uint8_t reserved[16];
    } u;
} PROPVARIANT;

/* Frees the value's string and leaves the value VT_EMPTY. */
static inline void HvkPropVariantClear(PROPVARIANT* v)
{
    /* Reads vt, so the record must have been initialised before. Only VT_LPWSTR owns memory here,
       and free accepts a null string. */
    if (v && v->vt == VT_LPWSTR)
        free(v->u.pwszVal);
    if (v) {
        v->vt = VT_EMPTY;
        /* With the kind and the pointer reset, a second clear of the same record frees nothing. */
        v->u.pwszVal = NULL;
    }
}

#define PRSPEC_LPWSTR 0
#define PRSPEC_PROPID 1
/* ulKind selects the union member: PRSPEC_PROPID means propid, PRSPEC_LPWSTR means lpwstr. With
   8-byte pointers the union starts at offset 8, after four bytes of padding. */
typedef struct PROPSPEC {
    uint32_t ulKind;
    union {
        uint32_t propid;
        HVK_WCHAR* lpwstr;
    } u;
} PROPSPEC;

typedef struct FULLPROPSPEC {
    GUID guidPropSet;
    PROPSPEC psProperty;
} FULLPROPSPEC;

/* Chunk breaks and kinds. */
#define CHUNK_NO_BREAK 0
/* The break values tell how a chunk is separated from the one before it: word, sentence, paragraph
   or chapter. */
#define CHUNK_EOW 1
#define CHUNK_EOS 2
#define CHUNK_EOP 3
#define CHUNK_EOC 4
/* Decides how the chunk is read: GetText for CHUNK_TEXT, GetValue for CHUNK_VALUE. */
#define CHUNK_TEXT 1
#define CHUNK_VALUE 2

typedef struct STAT_CHUNK {
    uint32_t idChunk;
    int32_t breakType;
    int32_t flags;
    uint32_t locale;
    FULLPROPSPEC attribute;
    uint32_t idChunkSource;
    uint32_t cwcStartSource;
    uint32_t cwcLenSource;
} STAT_CHUNK;

/* A 64-bit count is (high << 32) | low. The record is only 4-byte aligned, so combine the halves
   instead of casting its address to uint64_t*. */
typedef struct HVK_FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
} HVK_FILETIME;

/* Stat flags, seek origins, open modes. */
#define STATFLAG_DEFAULT 0
/* Spares the stream the allocation of a name; CFileIStream::Attach uses it because it wants only
   the size. */
#define STATFLAG_NONAME 1
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
/* Zero, so it cannot be tested with a bit mask: read access means that neither the write nor the
   read-write bit is set. */
#define STGM_READ 0x00000000u
#define STGM_WRITE 0x00000001u
#define STGM_READWRITE 0x00000002u
#define STGM_SHARE_DENY_WRITE 0x00000020u

/* Clear the record before Stat, as CFileIStream does: a pwcsName that the stream leaves untouched
   is then null and can be passed to free. */
typedef struct STATSTG {
    HVK_WCHAR* pwcsName; /* malloc'ed by the stream, freed by the caller; null with STATFLAG_NONAME */
    uint32_t type;
    uint64_t cbSize;
    HVK_FILETIME mtime;
    HVK_FILETIME ctime;
    HVK_FILETIME atime;
    uint32_t grfMode;
    uint32_t grfLocksSupported;
    CLSID clsid;
    uint32_t grfStateBits;
    uint32_t reserved;
} STATSTG;

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- the interfaces ---- */
#ifdef __cplusplus

struct IUnknown {
    /* These three take slots 0 to 2, so the first own method of each derived interface is slot 3.
       Adding a virtual destructor, or reordering methods, would shift the slots and make hosts
       call the wrong function. Objects end through Release, not delete. */
    virtual HRESULT QueryInterface(const IID* iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
};

/* Implemented by the host over one recording. */
struct IStream : IUnknown {
    /* Success does not promise count bytes: the number delivered comes back in read, and
       CFileIStream::ReadExact turns a short one into an error. */
    virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) = 0;
    /* move is signed and relative to the origin. CFileIStream works out relative targets itself
       and moves only with STREAM_SEEK_SET. */
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t type) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t type) = 0;
    virtual HRESULT Stat(STATSTG* out, uint32_t flag) = 0;
    virtual HRESULT Clone(IStream** out) = 0;
};

struct IClassFactory : IUnknown {
    /* outer is non-null only for aggregation, which a class refuses with CLASS_E_NOAGGREGATION.
       The object returned carries a reference that the caller releases. */
    virtual HRESULT CreateInstance(IUnknown* outer, const IID* iid, void** out) = 0;
    virtual HRESULT LockServer(int32_t lock) = 0;
};

struct IInitializeWithStream : IUnknown {
    /* mode takes the STGM_ values. By COM's rule, an object that keeps the stream after this call
       takes its own reference. */
    virtual HRESULT Initialize(IStream* stream, uint32_t mode) = 0;
};

struct IFilter : IUnknown {
    virtual HRESULT Init(uint32_t flags, uint32_t attributeCount, const FULLPROPSPEC* attributes, uint32_t* outFlags)
        = 0;
    /* Init comes first; then each GetChunk moves to the next chunk, and GetText or GetValue reads
       the current one. */
    virtual HRESULT GetChunk(STAT_CHUNK* out) = 0;
    /* size counts 16-bit characters, not bytes, going in as the room in the buffer and coming back
       as the number written: room for 1024 needs 2048 bytes. */
    virtual HRESULT GetText(uint32_t* size, HVK_WCHAR* buffer) = 0;
    /* The block and its string are separate allocations: call HvkPropVariantClear on the block
       first, then free the block itself. */
    virtual HRESULT GetValue(PROPVARIANT** out) = 0;
    virtual HRESULT BindRegion(FULLPROPSPEC origPos, const IID* iid, void** out) = 0;
};

struct IPropertyStore : IUnknown {
    virtual HRESULT GetCount(uint32_t* count) = 0;
    virtual HRESULT GetAt(uint32_t index, PROPERTYKEY* key) = 0;
    /* Fills a record the caller owns, unlike IFilter::GetValue, so only HvkPropVariantClear is due
       afterwards. */
    virtual HRESULT GetValue(const PROPERTYKEY* key, PROPVARIANT* value) = 0;
    virtual HRESULT SetValue(const PROPERTYKEY* key, const PROPVARIANT* value) = 0;
    virtual HRESULT Commit() = 0;
};

struct IPropertyStoreCapabilities : IUnknown {
    /* Answers S_OK for yes and S_FALSE for no, so SUCCEEDED cannot tell them apart. */
    virtual HRESULT IsPropertyWritable(const PROPERTYKEY* key) = 0;
};

#else /* C: the same tables spelled out */

/* C needs these names before the tables, whose functions take pointers to interfaces that are
   defined only after them. */
typedef struct IUnknown IUnknown;
typedef struct IStream IStream;
typedef struct IClassFactory IClassFactory;
typedef struct IInitializeWithStream IInitializeWithStream;
typedef struct IFilter IFilter;
typedef struct IPropertyStore IPropertyStore;
typedef struct IPropertyStoreCapabilities IPropertyStoreCapabilities;

/* Stands in for inheritance: it must open every table so that slots 0 to 2 match the C++ classes.
   T gives self the type of the interface at hand. */
#define HVK_IUNKNOWN_SLOTS(T)                                                                                          \
    HRESULT (*QueryInterface)(T * self, const IID* iid, void** out);                                                   \
    uint32_t (*AddRef)(T * self);                                                                                      \
    uint32_t (*Release)(T * self);

typedef struct IUnknownVtbl {
    HVK_IUNKNOWN_SLOTS(IUnknown)
} IUnknownVtbl;
struct IUnknown {
    const IUnknownVtbl* lpVtbl;
};

/* 14 slots in the declaration order of the C++ IStream: Read is slot 3, Stat 12, Clone 13. A
   change to either form must be made in both. */
typedef struct IStreamVtbl {
    HVK_IUNKNOWN_SLOTS(IStream)
    HRESULT (*Read)(IStream* self, void* buffer, uint32_t count, uint32_t* read);
    HRESULT (*Write)(IStream* self, const void* buffer, uint32_t count, uint32_t* written);
    HRESULT (*Seek)(IStream* self, int64_t move, uint32_t origin, uint64_t* newPosition);
    HRESULT (*SetSize)(IStream* self, uint64_t size);
    HRESULT (*CopyTo)(IStream* self, IStream* target, uint64_t count, uint64_t* read, uint64_t* written);
    HRESULT (*Commit)(IStream* self, uint32_t flags);
    HRESULT (*Revert)(IStream* self);
    HRESULT (*LockRegion)(IStream* self, uint64_t offset, uint64_t count, uint32_t type);
    HRESULT (*UnlockRegion)(IStream* self, uint64_t offset, uint64_t count, uint32_t type);
    HRESULT (*Stat)(IStream* self, STATSTG* out, uint32_t flag);
    HRESULT (*Clone)(IStream* self, IStream** out);
} IStreamVtbl;
/* A C host can put this struct first in its own record and cast self back to reach its data. Calls
   name the object twice: s->lpVtbl->Read(s, ...). */
struct IStream {
    const IStreamVtbl* lpVtbl;
};

typedef struct IClassFactoryVtbl {
    HVK_IUNKNOWN_SLOTS(IClassFactory)
    HRESULT (*CreateInstance)(IClassFactory* self, IUnknown* outer, const IID* iid, void** out);
    HRESULT (*LockServer)(IClassFactory* self, int32_t lock);
} IClassFactoryVtbl;
struct IClassFactory {
    const IClassFactoryVtbl* lpVtbl;
};

typedef struct IInitializeWithStreamVtbl {
    HVK_IUNKNOWN_SLOTS(IInitializeWithStream)
    HRESULT (*Initialize)(IInitializeWithStream* self, IStream* stream, uint32_t mode);
} IInitializeWithStreamVtbl;
struct IInitializeWithStream {
    const IInitializeWithStreamVtbl* lpVtbl;
};

typedef struct IFilterVtbl {
    HVK_IUNKNOWN_SLOTS(IFilter)
    HRESULT(*Init)
    (IFilter* self, uint32_t flags, uint32_t attributeCount, const FULLPROPSPEC* attributes, uint32_t* outFlags);
    HRESULT (*GetChunk)(IFilter* self, STAT_CHUNK* out);
    HRESULT (*GetText)(IFilter* self, uint32_t* size, HVK_WCHAR* buffer);
    HRESULT (*GetValue)(IFilter* self, PROPVARIANT** out);
    /* origPos is passed by value, as in the C++ form; a function taking a pointer here would not
       match the call. */
    HRESULT (*BindRegion)(IFilter* self, FULLPROPSPEC origPos, const IID* iid, void** out);
} IFilterVtbl;
struct IFilter {
    const IFilterVtbl* lpVtbl;
};

typedef struct IPropertyStoreVtbl {
    HVK_IUNKNOWN_SLOTS(IPropertyStore)
    HRESULT (*GetCount)(IPropertyStore* self, uint32_t* count);
    HRESULT (*GetAt)(IPropertyStore* self, uint32_t index, PROPERTYKEY* key);
    HRESULT (*GetValue)(IPropertyStore* self, const PROPERTYKEY* key, PROPVARIANT* value);
    HRESULT (*SetValue)(IPropertyStore* self, const PROPERTYKEY* key, const PROPVARIANT* value);
    HRESULT (*Commit)(IPropertyStore* self);
} IPropertyStoreVtbl;
struct IPropertyStore {
    const IPropertyStoreVtbl* lpVtbl;
};

typedef struct IPropertyStoreCapabilitiesVtbl {
    HVK_IUNKNOWN_SLOTS(IPropertyStoreCapabilities)
    HRESULT (*IsPropertyWritable)(IPropertyStoreCapabilities* self, const PROPERTYKEY* key);
} IPropertyStoreCapabilitiesVtbl;
struct IPropertyStoreCapabilities {
    const IPropertyStoreCapabilitiesVtbl* lpVtbl;
};

#endif /* __cplusplus */

/* ---- interface ids ---- */
#if defined(__GNUC__)
#define HVK_MAYBE_UNUSED __attribute__((unused))
#else
#define HVK_MAYBE_UNUSED
#endif
/* Static, so each source file that includes the header has its own copy: compare ids by content,
   never by address. The attribute silences warnings about ids a file does not use. */
#define HVK_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                               \
    static const GUID name HVK_MAYBE_UNUSED = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

HVK_DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
HVK_DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
HVK_DEFINE_GUID(IID_IStream, 0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
HVK_DEFINE_GUID(IID_IFilter, 0x89BCB740, 0x6119, 0x101A, 0xBC, 0xB7, 0x00, 0xDD, 0x01, 0x06, 0x55, 0xAF);
HVK_DEFINE_GUID(IID_IInitializeWithStream, 0xB824B49D, 0x22AC, 0x4161, 0xAC, 0x8A, 0x99, 0x16, 0xE8, 0xFA, 0x3F, 0x7F);
HVK_DEFINE_GUID(IID_IPropertyStore, 0x886D8EEB, 0x8CF2, 0x4446, 0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99);
HVK_DEFINE_GUID(
    IID_IPropertyStoreCapabilities, 0xC8E2D566, 0x186E, 0x4D49, 0xBF, 0x41, 0x69, 0x09, 0xEA, 0xD5, 0x6A, 0xCC);

/* The classes of the two libraries. */
HVK_DEFINE_GUID(CLSID_HvkFilter, 0x6F3B81D4, 0x2E95, 0x47A0, 0xB6, 0xC8, 0xD1, 0x9A, 0x4E, 0x70, 0x32, 0x5B);
HVK_DEFINE_GUID(CLSID_HvkPropHandler, 0x7E25C9A0, 0x41D6, 0x4B8F, 0xA2, 0x3E, 0x5F, 0x9C, 0x06, 0xB8, 0x4D, 0x17);

/* ---- the four entries of each library ---- */
#ifdef __cplusplus
extern "C" {
#endif
/* With C linkage the entries have plain names that a host can look up with dlsym. This one yields
   the class factory, whose CreateInstance then makes the object. */
typedef HRESULT (*HvkDllGetClassObjectFn)(const CLSID* clsid, const IID* iid, void** out);
/* S_OK allows unloading and S_FALSE asks to wait; test for S_OK, since both pass SUCCEEDED. */
typedef HRESULT (*HvkDllCanUnloadNowFn)(void);
typedef HRESULT (*HvkDllRegisterServerFn)(void);
typedef HRESULT (*HvkDllUnregisterServerFn)(void);
#ifdef __cplusplus
}
#endif

#endif /* HVK_SHELL_API_H */
