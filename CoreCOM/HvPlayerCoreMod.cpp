/*
 * Builds the core object and then the bus adapter that refers to it, and takes them down in the
 * reverse order.
 */
#include "HvPlayerCoreMod.h"

#include "HvPlayerCoreDBus.h"
#include "MessError.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

CHvPlayerCoreMod::CHvPlayerCoreMod(IPlayerCoreHost& host) : m_host(host), m_module(host) { }

namespace {
constexpr uint32_t kEFail = 0x80004005; // the operation failed
} // namespace

CHvPlayerCoreMod::~CHvPlayerCoreMod()
{
    Term();
}

bool CHvPlayerCoreMod::Init()
{
    Term();
    m_pCore = std::make_unique<CHvPlayerCore>(m_host, m_Lock);
    m_pBus = std::make_unique<CHvPlayerCoreDBus>(*m_pCore, m_module);
    if (!m_pBus->Publish()) {
        g_MessErr.SetError("2UDU10OK1AK2D77", kEFail, "The automation server could not be offered on the session bus.");
        // The core stays, so Core() still returns it after a failed Init; Term removes it.
        m_pBus.reset();
        return false;
    }
    m_bRegistered = true;
    return true;
}

void CHvPlayerCoreMod::Term()
{
    // The adapter holds a reference to the core, so it must go first.
    m_pBus.reset();
    m_pCore.reset();
    m_bRegistered = false;
}

int CHvPlayerCoreMod::WaitingCalls() const
{
    return m_pBus ? m_pBus->WaitingCalls() : 0;
}

bool CHvPlayerCoreMod::OwnsBusName() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_bRegistered || !bus.isConnected())
        return false;
    // A player queued behind another is registered too, so the owner's unique name is compared
    // with this connection's own.
    const auto owner = bus.interface()->serviceOwner(kBusService);
    return owner.isValid() && owner.value() == bus.baseService();
}
