// The program's globals that live below the application, and the start-up step that builds
// them in their fixed order before any window, thread or option exists.
//
// Order rule: the application-wide error object is built first and destroyed last, because the
// application object attaches the debug log to it in its constructor and stops the log in its
// destructor. Globals of the higher subsystems (UI toolkit, video, media library, network, foot
// control, the application) are function-local statics of their own subsystem, built on first
// use; each is usable as soon as it exists, and none depends on another except through
// g_MessErr.
#pragma once

// Bounds of the foot pedals' speed options: the option set accepts a value only within them and
// the pedal function dialog limits its input to them.
inline constexpr double g_FCBackSpeedMin = 0.5;
inline constexpr double g_FCBackSpeedMax = 3.0;
inline constexpr double g_FCForwSpeedMin = 0.5;
inline constexpr double g_FCForwSpeedMax = 3.0;

// Builds, in this order, the application-wide error object and the history option names. The
// program calls it first thing in main, before it creates the application object; every object
// created after it is destroyed before the error object at exit. Later calls do nothing.
void InitProgramGlobals();
