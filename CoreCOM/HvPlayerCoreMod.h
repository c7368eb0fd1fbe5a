// The automation module of a running player: the one core object, shared by every client,
// offered on the session bus under HvPlayerLib.HvPlayerCore (queued behind an earlier
// player), and the count of clients that hold it.
#pragma once
#include "CoreModule.h"
#include "HvBaseCoreMod.h"
#include "HvPlayerCore.h"

#include <memory>

class CHvPlayerCoreDBus;
class IPlayerCoreHost;

class CHvPlayerCoreMod : public CHvBaseCoreMod {
public:
    explicit CHvPlayerCoreMod(IPlayerCoreHost& host);
    ~CHvPlayerCoreMod() override;

    // Creates the object and offers it on the bus; false with the error in g_MessErr.
    bool Init();
    void Term();
    // The object's call flag: the view asks the user nothing while a client's call runs.
    int IsCallActive() const { return m_pCore ? m_pCore->IsCallActive() : 0; }
    bool IsCloseRequested() const { return m_pCore && m_pCore->IsCloseRequested(); }
    // Clients hold the object: closing asks the user first.
    bool HasClients() const { return m_module.ObjectCount() > 0; }
    void AbandonClients() { m_module.Abandon(); }

    CHvPlayerCore* Core() const { return m_pCore.get(); }
    CCoreModule& Module() { return m_module; }
    // Bus calls waiting for the one that runs.
    int WaitingCalls() const;
    // Whether this player owns the bus name (a later one waits in the queue).
    bool OwnsBusName() const;

private:
    IPlayerCoreHost& m_host;
    CCoreModule m_module;
    std::unique_ptr<CHvPlayerCore> m_pCore;
    std::unique_ptr<CHvPlayerCoreDBus> m_pBus;
};
