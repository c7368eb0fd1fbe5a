// The running instances of the player: each instance owns one name on the session bus,
// "HvPlayerLib.Instance.p<pid>", with an object that answers the normal-position rectangles of
// its main and thin windows and sends the messages meant for the other instances (taking the
// hot keys over, reconnecting a released foot control) as signals. Without a session bus the
// player runs alone.
#pragma once
#include "Msg.h"

#include <QRect>

#include <functional>
#include <memory>
#include <string>

class QObject;

class IAppInstances {
public:
    virtual ~IAppInstances() = default;
    // Takes this instance's name; false (with the reason) when there is no bus to take it on.
    virtual bool Start(std::string* why) = 0;
    virtual void Stop() = 0;
    // The running instances with this one (1 alone or without a bus).
    virtual int CountInstances() = 0;
    // The rectangles of another running instance's windows (empty when it has none); false
    // when no other instance answers.
    virtual bool GetOtherRects(QRect* main, QRect* thin) = 0;
    // Sends Msg::HotKeysReload or Msg::FootCtrlDev to every other instance.
    virtual void SendToOthers(Msg msg) = 0;
};

// What the bus object answers and where the other instances' messages go (posted as
// AppMsgEvent to the receiver).
struct AppInstanceHooks {
    std::function<QRect()> mainRect;
    std::function<QRect()> thinRect;
    std::function<QObject*()> receiver;
};

// The session-bus instances.
std::unique_ptr<IAppInstances> MakeDBusInstances(AppInstanceHooks hooks);

// The bus name prefix of the instances.
constexpr const char* kInstanceNamePrefix = "HvPlayerLib.Instance.p";
