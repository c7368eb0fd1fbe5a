// Whether a mouse button is held down. While the window manager moves or sizes a window it
// holds the pointer, and the toolkit sees neither the press nor the release: the X server is
// asked instead. Without an X server only the toolkit's own view is there.
#pragma once
#include <cstdint>

struct xcb_connection_t;

bool IsPointerButtonHeld();
// The server's answer over a connection, the pointer taken on the given root window.
bool IsPointerButtonHeld(xcb_connection_t* conn, uint32_t root);
