// The window messages of the video road, carried as WorkMsgEvent like the work file's own.
#pragma once
#include <cstdint>

constexpr uint32_t WMUSER_GraphEvent = 1056;      // a graph's event queue has news
constexpr uint32_t WMUSER_VideoWndAttach = 1091;  // wParam 1: a picture was put into a host
constexpr uint32_t WMUSER_VideoRectChange = 1092; // to the frame of a video view
constexpr uint32_t WMUSER_VideoEvent = 1100;      // wParam 100 + stream, lParam event code

// Event codes of a graph, as its users see them.
constexpr int32_t EC_COMPLETE = 1;
constexpr int32_t EC_USERABORT = 2;
constexpr int32_t EC_ERRORABORT = 3;
constexpr int32_t EC_STREAM_ERROR_STOPPED = 6;
constexpr int32_t EC_ERROR_STILLPLAYING = 8;
constexpr int32_t EC_DEVICE_LOST = 31;
