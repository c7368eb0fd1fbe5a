// Toolbar buttons whose picture changes at run time: the highlight-colour button shows the
// current colour, the video-window button whether a video window is shown.
#pragma once
#include <cstdint>

class CToolBarEx2;
class QImage;

constexpr int IDI_COLOR_FRAME = 392;
constexpr int IDI_COLOR_TEMPLATE = 393;
constexpr uint32_t kNoColor = 0xFFFFFFFF; // the window colour

// colorRef in Windows colour order; kNoColor for the window colour. False when the command is
// not on the toolbar or the pictures are missing; the button keeps its picture then.
bool SetButtonColorImage(CToolBarEx2* toolbar, int cmd, uint32_t colorRef);
bool SetButtonIcon(CToolBarEx2* toolbar, int cmd, int iconId);
// The colour picture itself, at edge pixels.
bool MakeColorButtonImage(uint32_t colorRef, int edge, QImage* out);
