// The vendor's own settings of its foot switches (which device kind and which serial port the
// library opens), written before a switch is opened. A probe of the serial ports rewrites them
// for each port; COlympusRegGuard keeps the values they had before and puts them back when it
// goes, whichever way the probe ends: a value that was absent is deleted again, never left
// behind as an empty or stale text.
#pragma once
#include <optional>
#include <string>

constexpr const char* kOlympusRegKey = "Software\\Olympus\\DSSPlayerPro\\Transcription Module\\FootSW";

// Writes the values for the switch about to be opened (sub-kind 1 serial with its port bit, 4
// USB); failures go to the debug log and the caller goes on.
void SetRegConnect_Olympus(int subKind, int portOrIndex);

class COlympusRegGuard {
public:
    // Reads the two values as they stand (SaveRegConnect_Olympus).
    COlympusRegGuard();
    // Writes them back (ResetRegConnect_Olympus).
    ~COlympusRegGuard();
    COlympusRegGuard(const COlympusRegGuard&) = delete;
    COlympusRegGuard& operator=(const COlympusRegGuard&) = delete;

private:
    struct Saved {
        bool read = false; // false: the key could not be read, nothing is put back
        std::optional<std::string> device;
        std::optional<std::string> ports;
    };
    Saved m_saved;
};
