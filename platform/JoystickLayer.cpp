/*
 * Reads joystick names and button states from the kernel's jsN nodes. GetDevCaps and GetPos both
 * go through OpenNode, which keeps a descriptor for each id in m_nodes and replaces it when the
 * node behind the number has changed. The kernel reports changes rather than states, so the button
 * mask is kept in the Node and each GetPos applies the pending events to it. A failed name query
 * or read closes the node, and the next call opens it afresh.
 */
#include "JoystickLayer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hvk::platform {

namespace {
// A node's number from its file name ("js12" -> 12); -1 for any other name.
long JsNumber(const char* name)
{
    // A bare "js" is refused here because strtol would turn it into 0 with end at the terminator,
    // the same as js0.
    if (std::strncmp(name, "js", 2) != 0 || name[2] == '\0')
        return -1;
    char* end = nullptr;
    const long n = std::strtol(name + 2, &end, 10);
    return (*end == '\0' && n >= 0 && n < 256) ? n : -1;
}
} // namespace

JoydevLayer::JoydevLayer()
{
    const char* dir = std::getenv("HVK_JOYSTICK_DIR");
    m_dir = dir && dir[0] == '/' ? dir : "/dev/input";
}

JoydevLayer::~JoydevLayer()
{
    while (!m_nodes.empty())
        CloseNode(m_nodes.begin()->first);
}

std::string JoydevLayer::NodePath(uint32_t id) const
{
    return m_dir + "/js" + std::to_string(id);
}

uint32_t JoydevLayer::GetNumDevs()
{
    DIR* d = ::opendir(m_dir.c_str());
    if (!d)
        return 0;
    // From -1, a folder without joysticks gives 0, while js0 and js3 alone give 4.
    long highest = -1;
    while (const dirent* e = ::readdir(d))
        highest = std::max(highest, JsNumber(e->d_name));
    ::closedir(d);
    return uint32_t(highest + 1);
}

void JoydevLayer::CloseNode(uint32_t id)
{
    auto it = m_nodes.find(id);
    if (it == m_nodes.end())
        return;
    ::close(it->second.fd);
    m_nodes.erase(it);
}

JoydevLayer::Node* JoydevLayer::OpenNode(uint32_t id, uint32_t* err)
{
    struct stat st { };
    if (::stat(NodePath(id).c_str(), &st) != 0) {
        CloseNode(id);
        *err = kJoyErrUnplugged;
        return nullptr;
    }
    auto it = m_nodes.find(id);
    // A different inode means the node was made anew, so the old descriptor belongs to a device
    // that is gone.
    if (it != m_nodes.end() && it->second.inode == uint64_t(st.st_ino))
        return &it->second;
    CloseNode(id); // another device took the number
    const int fd = ::open(NodePath(id).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *err = errno == ENOENT || errno == ENODEV ? kJoyErrUnplugged : kJoyErrNoDriver;
        return nullptr;
    }
    // CloseNode erased any earlier entry, so this one starts with no buttons pressed.
    Node& n = m_nodes[id];
    n.fd = fd;
    n.inode = uint64_t(st.st_ino);
    return &n;
}

uint32_t JoydevLayer::GetDevCaps(uint32_t id, std::string* name)
{
    if (id >= GetNumDevs())
        return kJoyErrParms;
    uint32_t err = kJoyOk;
    Node* n = OpenNode(id, &err);
    if (!n)
        return err;
    // The ioctl may fill all but the last byte, which stays zero and ends the string.
    char buf[128] = {};
    if (::ioctl(n->fd, JSIOCGNAME(sizeof(buf) - 1), buf) < 0) {
        CloseNode(id);
        return kJoyErrNoDriver;
    }
    if (name)
        *name = buf;
    return kJoyOk;
}

uint32_t JoydevLayer::GetPos(uint32_t id, uint32_t* buttons)
{
    uint32_t err = kJoyOk;
    Node* n = OpenNode(id, &err);
    if (!n)
        return err;
    js_event ev {};
    for (;;) {
        const ssize_t got = ::read(n->fd, &ev, sizeof(ev));
        if (got == ssize_t(sizeof(ev))) {
            // After an open the kernel sends the present state as events marked JS_EVENT_INIT;
            // dropping the mark handles them like real changes. Numbers from 32 up would shift
            // past the mask. Button number 3 sets or clears 0x8.
            if ((ev.type & ~JS_EVENT_INIT) == JS_EVENT_BUTTON && ev.number < 32) {
                const uint32_t bit = 1u << ev.number;
                n->buttons = ev.value ? (n->buttons | bit) : (n->buttons & ~bit);
            }
            continue;
        }
        // O_NONBLOCK makes an empty queue end in EAGAIN, which is the normal way out of the loop.
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        CloseNode(id); // the device went away under the open node
        return kJoyErrUnplugged;
    }
    if (buttons)
        *buttons = n->buttons;
    return kJoyOk;
}

void JoydevLayer::Wait(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace hvk::platform
