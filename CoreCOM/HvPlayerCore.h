// The player's automation object: other programs of the user open a recording, play it, stop,
// ask where playback is in wall-clock time, list the recording sessions and jump to a
// wall-clock time. Every member acts on the player view as the user's command would, with its
// enable rules, and returns a result code; failures are described by ErrorInfo and
// ErrorInfoExt. Runs on the UI thread; calls are serialised by the module's lock.
#pragma once
#include "HvBaseCore.h"
#include "CommandIds.h"

#include <mutex>
#include <string>

class IPlayerCoreHost;

// A client's variant: a date (days since 1899-12-30) or something else that is refused.
struct CoreVariant {
    enum class Kind { Empty, Date, Other };
    Kind kind = Kind::Empty;
    double date = 0;
    static CoreVariant Date(double d) { return {Kind::Date, d}; }
};

class CHvPlayerCore : public CHvBaseCore {
public:
    // lock: the module's lock, held for every call.
    CHvPlayerCore(IPlayerCoreHost& host, std::recursive_mutex& lock);

    HRESULT ErrorInfo(std::string* text);
    HRESULT ErrorInfoExt(std::string* text);
    HRESULT OpenFile(const std::string& fileName);
    HRESULT NameFile(std::string* name);
    // closeApp: the program ends when the last client lets go.
    HRESULT CloseFile(bool closeApp);
    HRESULT StartPlay(bool fromStart);
    HRESULT Playing(bool* playing);
    HRESULT StopPlay();
    HRESULT Position(CoreVariant* time);
    HRESULT Sessions(long* count);
    HRESULT SessionTime(long index, CoreVariant* start, CoreVariant* stop);
    HRESULT SetPosition(const CoreVariant* time);

    // A client asked the program to close (CloseFile with closeApp).
    bool IsCloseRequested() const { return m_bCloseRequested; }

private:
    HRESULT OpenFileBody(const std::string& fileName);
    HRESULT CloseFileBody(bool closeApp);
    HRESULT StartPlayBody(bool fromStart);
    HRESULT SessionTimeBody(long index, CoreVariant* start, CoreVariant* stop);
    HRESULT SetPositionBody(const CoreVariant* time);
    // A failed step: the box caught during it, else the failure with the view's error.
    HRESULT TakeCaughtOr(HRESULT hr, const char* site);
    HRESULT DateOf(uint64_t fileTime, CoreVariant* out, const char* siteConvert);

    IPlayerCoreHost& m_host;
    std::recursive_mutex& m_lock;
    bool m_bCloseRequested = false;
};
