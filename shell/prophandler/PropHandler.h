// The property handler of recordings: over the stream of one recording it reads the recording
// once and answers a fixed list of (key, text) entries: the fields of the first docket that
// holds data, the clock times of the first and last item, the duration, and an error text when
// the recording cannot be read. Read-only. One thread at a time calls an object.
#pragma once
#include "HvkShellApi.h"
#include "MessError.h"
#include "ShellRefs.h"
#include "WorkProps.h"

#include <memory>
#include <string>
#include <vector>

struct PropEntry {
    PROPERTYKEY key {};
    std::u16string text;
};

class PropHandler final : public IPropertyStore, public IPropertyStoreCapabilities, public IInitializeWithStream {
public:
    // The keys of the list: fields 1-10 by their place in the list (PIDs 2-11), start (12),
    // end (13), duration (14), error (15); each key has a property set of its own.
    static const PROPERTYKEY kKeys[14];
    static const PROPERTYKEY& FieldKey(int n) { return kKeys[n]; }
    static const PROPERTYKEY& StartKey() { return kKeys[10]; }
    static const PROPERTYKEY& EndKey() { return kKeys[11]; }
    static const PROPERTYKEY& DurationKey() { return kKeys[12]; }
    static const PROPERTYKEY& ErrorKey() { return kKeys[13]; }

    PropHandler();

    HRESULT QueryInterface(const IID* iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT GetCount(uint32_t* count) override;
    HRESULT GetAt(uint32_t index, PROPERTYKEY* key) override;
    // A key not in the list answers S_OK with an empty value.
    HRESULT GetValue(const PROPERTYKEY* key, PROPVARIANT* value) override;
    HRESULT SetValue(const PROPERTYKEY*, const PROPVARIANT*) override;
    HRESULT Commit() override;
    HRESULT IsPropertyWritable(const PROPERTYKEY* key) override;
    // Builds the list once; a read-write mode is refused, a second call answers
    // ERROR_ALREADY_INITIALIZED. A recording that cannot be read gives the error entry only.
    HRESULT Initialize(IStream* stream, uint32_t mode) override;

    const std::vector<PropEntry>& Entries() const { return m_list; }
    // Why the recording could not be read (the error entry's text).
    const CMessError& Error() const { return m_err; }

private:
    ~PropHandler();
    void LoadProps();
    bool AddDocketFields();
    void AddEntry(const PROPERTYKEY& key, const std::string& text);
    void Log(const std::string& line) const;

    CShellRefs m_refs {"PropHandler"};
    // This handler's failures: handlers on other threads never mix into its error entry.
    CMessError m_err;
    uint32_t m_mode = 0;
    IStream* m_stream = nullptr;
    std::unique_ptr<CWorkProps> m_reader;
    bool m_logOn = false;
    std::vector<PropEntry> m_list;
};
