// Joysticks as the foot control reads them: the joystick nodes /dev/input/jsN of the kernel's
// joystick interface. Id N is the node's number and the count is the highest number + 1, so
// ids stay small and a gap stands for a joystick that is gone. Reading a position drains the
// node's pending events without waiting. The layer is an interface so that the foot control's
// tests can put a joystick of their own in its place.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace hvk::platform {

// Results as the joystick functions give them.
constexpr uint32_t kJoyOk = 0;
constexpr uint32_t kJoyErrNoDriver = 6;    // no such node
constexpr uint32_t kJoyErrParms = 165;     // an id out of range
constexpr uint32_t kJoyErrUnplugged = 167; // the node is gone or the device cannot be read

class IJoystickLayer {
public:
    virtual ~IJoystickLayer() = default;
    // Highest id present + 1 (0 when none).
    virtual uint32_t GetNumDevs() = 0;
    // The product name of joystick id; 0 or an error above.
    virtual uint32_t GetDevCaps(uint32_t id, std::string* name) = 0;
    // The state of buttons 1-32 (bit 0 = button 1); 0 or an error above.
    virtual uint32_t GetPos(uint32_t id, uint32_t* buttons) = 0;
    // The wait before a second look at a joystick that seemed unplugged.
    virtual void Wait(unsigned ms) = 0;
};

// The joystick nodes of this computer (folder: /dev/input, or HVK_JOYSTICK_DIR when set to an
// absolute path).
class JoydevLayer : public IJoystickLayer {
public:
    JoydevLayer();
    ~JoydevLayer() override;
    JoydevLayer(const JoydevLayer&) = delete;
    JoydevLayer& operator=(const JoydevLayer&) = delete;

    uint32_t GetNumDevs() override;
    uint32_t GetDevCaps(uint32_t id, std::string* name) override;
    uint32_t GetPos(uint32_t id, uint32_t* buttons) override;
    void Wait(unsigned ms) override;

private:
    struct Node {
        int fd = -1;
        uint64_t inode = 0;
        uint32_t buttons = 0;
    };
    std::string NodePath(uint32_t id) const;
    // The open node of id, opened (and its state read) when needed; null when absent.
    Node* OpenNode(uint32_t id, uint32_t* err);
    void CloseNode(uint32_t id);

    std::string m_dir;
    std::map<uint32_t, Node> m_nodes;
};

} // namespace hvk::platform
