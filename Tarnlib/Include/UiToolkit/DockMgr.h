// The one docking manager of the program: the table of top-level frames by slot, and the
// geometry that makes them one arrangement. While one frame is moved or sized its edges snap
// to the work area and to the other frames, edges lying on such a line stick until pulled
// away, and the frames docked to it (directly or through a chain) move along. UI thread only.
#pragma once
#include "DockGeom.h"
#include "DockRect.h"
#include "DockWnd.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// One registered frame.
struct DockSlot {
    IDockWnd* frame = nullptr;
    int dockedTo = -1;
    uint32_t dockCode = 0;
    DockRect relRect;
    DockRect rect; // visible bounds as the manager last knew them
    std::unique_ptr<DockRect> outline;
    int zOrder = 0;
    bool inGroup = false;
};

// Break-away accumulator, one signed value per edge.
using DockStick = std::array<int, 4>;
enum DockEdge { kEdgeLeft = 0, kEdgeTop = 1, kEdgeRight = 2, kEdgeBottom = 3 };

// Where a frame opens from its saved state.
struct DockPlacement {
    DockRect rect; // window rectangle
    bool showMaximized = false;
    bool monitorFound = false; // the saved monitor was identified; monitorArea is its rectangle
    DockRect monitorArea;
    bool fromMainFrame = false; // placed against the main frame's rectangle
};

class CDockMgr {
public:
    static constexpr int kSlotCount = 38;
    static constexpr int kMainSlot = 0;
    static constexpr int kBookSlot = 1;
    static constexpr int kNoteSlot = 2;
    static constexpr int kFirstVideoSlot = 3; // video frame n in slot n + 3, n below 32
    static constexpr int kSoundImageSlot = 35;
    static constexpr int kNotStuck = 0xFFFF;

    explicit CDockMgr(IDockHost* host);
    CDockMgr(const CDockMgr&) = delete;
    CDockMgr& operator=(const CDockMgr&) = delete;

    IDockHost* GetHost() const { return m_host; }
    void SetHost(IDockHost* host) { m_host = host; }

    // Slots are filled when a frame's window is created; slot 0 is never cleared.
    bool Register(int slot, IDockWnd* frame);
    void Unregister(const IDockWnd* frame);
    // Clears every slot holding the frame, the main frame's too: for a frame object that is
    // going away, so the table never points at a deleted frame.
    void Forget(const IDockWnd* frame);
    IDockWnd* GetFrame(int slot) const;
    // Slot of a registered frame, -1 when it has none.
    int SlotOf(const IDockWnd* frame) const;
    bool HasWindow(int slot) const;
    DockSlot& Slot(int slot) { return m_slots[slot]; }
    const DockSlot& Slot(int slot) const { return m_slots[slot]; }

    DockRect GetFrameBounds(int slot) const;
    uint32_t DockCodeOf(int slot, const IDockWnd* other) const;
    uint32_t FindDockCode(int slot, int& dockedTo) const;
    // Relative and docked rectangles; the area defaults to the main window's work area.
    static DockRect CalcRelRect(uint32_t code, const DockRect& f, const DockRect* ref, const DockRect* margins);
    DockRect CalcDockedRect(
        uint32_t code, const DockRect& rel, const DockRect* ref, const DockRect* area = nullptr) const;
    void BuildGroup(int root, std::vector<int>& out, bool reRead, bool withRelRects);
    // Every slot with a window takes its frame's visible bounds as its rect.
    void RefreshRects();

    // The move-or-size loop of a frame: start, each move or size step (window rectangles in
    // and out), end. EndDrag reports whether the dragged frame must be repainted.
    void BeginDrag(int slot);
    // For a drag the window manager runs, seen only as its end: the edges that lie on a line
    // (the work area's, another frame's) when the drag starts are stuck from the start, so
    // that a pull of up to the break-away distance leaves them there.
    void ArmBreakAway(int slot);
    DockRect OnMoving(int slot, const DockRect& proposed);
    DockRect OnSizing(int slot, int edge, const DockRect& proposed);
    bool EndDrag(int slot);
    // A step whose rectangle is given rather than followed from the cursor (a drag that the
    // window manager ran, seen afterwards): sized tells a size change; snap off only lets the
    // group follow.
    DockRect OnMovedTo(int slot, const DockRect& proposed, bool sized, bool snap);

    // Members of the main frame's group follow the main frame's new visible bounds.
    void FollowMainFrame(const std::vector<int>& group, const DockRect& mainBounds);

    // Saved state.
    // frame: the frame to place in the slot (null: the one registered there).
    DockPlacement CalcInitialRect(int slot, IDockWnd* frame = nullptr) const;
    void SaveSlotState(int slot) const;

    // Frame cycling: the next slot (forward or backward) holding an enabled frame with a
    // window; -1 when none. A current slot of -1 counts as slot 0 forward and as one past the
    // last slot backward.
    int NextDockSlot(int current, bool forward) const;

    // Activation order: the program keeps its own, since the window system's stacking order
    // cannot be read everywhere. Activated moves a slot to the front; RecordZOrder copies the
    // order into the slots' zOrder (0 topmost); ZOrderList gives the slots topmost first.
    void NoteActivated(int slot);
    void RecordZOrder();
    std::vector<int> ZOrderList() const;

    // State visible to the frames and to tests.
    bool IsDragging() const { return m_dragging; }
    bool IsGroupMode() const { return m_groupMode; }
    const std::vector<int>& Group() const { return m_group; }
    int SkipCount() const { return m_skipCount; }
    const DockRect& LastRect() const { return m_lastRect; }
    const DockRect& StartRect() const { return m_startRect; }
    const DockStick& StickScreen() const { return m_stickScreen; }
    const DockStick& StickGroup() const { return m_stickGroup; }
    const DockStick& StickFrame(int slot) const { return m_stickFrame[slot]; }
    int Restoring() const { return m_restoring; }
    void RaiseRestoring() { ++m_restoring; }
    void LowerRestoring() { --m_restoring; }
    int SnapDistance() const { return m_snapDistance; }
    int BreakDistance() const { return m_breakDistance; }

    // The snapping and break-away rules, one rectangle against one line set. keepSize is set
    // when moving: the opposite edge follows. Each acts on r and reports whether it did.
    bool SnapToWorkArea(DockRect& r, const DockRect& o, const DockRect& area, bool keepSize);
    bool StickToWorkArea(DockRect& r, const DockRect& o, const DockRect& area, DockStick& s, bool keepSize);
    bool SnapToFrame(DockRect& r, const DockRect& o, const DockRect& t, bool keepSize);
    bool StickToFrame(DockRect& r, const DockRect& o, const DockRect& t, DockStick& s, bool keepSize);

private:
    DockRect MarginsOf(int slot) const;
    DockRect NormalBounds(int slot) const;
    bool Approaches(int edge, int prev, int line) const;
    void SnapEdge(DockRect& r, DockEdge e, int line, bool keepSize);
    bool StickEdge(DockRect& r, const DockRect& o, DockEdge e, int line, int& acc, bool keepSize, int keepLen);
    void ClearDocking();
    bool HasOtherMembers(int slot) const;
    bool SnapGroup(int slot, DockRect& v);
    bool SnapAlone(int slot, DockRect& v, bool keepSize, bool sizing);
    void UpdateMembers(int slot, const DockRect& v, bool moveWindows);
    DockRect Step(int slot, DockRect v, bool sizing, bool snap);

    IDockHost* m_host;
    std::array<DockSlot, kSlotCount> m_slots;
    DockRect m_lastRect;
    DockRect m_startRect;
    DockStick m_stickScreen {};
    DockStick m_stickGroup {};
    std::array<DockStick, kSlotCount> m_stickFrame {};
    DockStick m_stickSelf {};
    int m_skipCount = 0;
    bool m_fullDrag = true;
    int m_snapDistance = 15;
    int m_breakDistance = 10;
    bool m_groupMode = false;
    std::vector<int> m_group;
    DockPoint m_startCursor;
    int m_restoring = 0;
    bool m_dragging = false;
    std::vector<int> m_activation; // slots, most recently activated first
};
