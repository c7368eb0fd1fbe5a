/*
 * Holds the wizard's texts and adds them to the program's string table once, however often it is
 * asked. Pages and controller then fetch them by id through LoadStr.
 */
#include "FCWizStrings.h"

#include "StringTable.h"

#include <iterator>

namespace {
// The ids must match the numbers used in the pages and the controller, so change both together.
// The %s in 58642 and 58643 takes the pedal name, as in "Press Left pedal". Line breaks are \r\n;
// the message box and the last page turn them into \n.
const StrTableEntry kWizStrings[] = {
    {58642, "Press %s pedal", nullptr},
    {58643, "Release %s pedal", nullptr},
    {58644, "You have successfully tuned your settings.", nullptr},
    {58645,
        "You can run this wizard at any time by choosing Foot Control Wizard under \"View - Options - Foot "
        "Control\".\r\n\r\nPress \"Finish\" to exit this wizard.",
        nullptr},
    {58646, "Your foot control may not be plugged into your computer or it is not working properly.", nullptr},
    {58647,
        "The Foot Control Wizard could not run. Ensure that your foot control is correctly connected to your "
        "computer.\r\n\r\nPress \"Back\" to try again.",
        nullptr},
    {58648,
        "The Wizard has successfully determined the required events from your foot control.\r\n\r\nClick OK and "
        "press \"Next\" to continue.",
        nullptr},
    {58649, "No events were received from your foot control.\r\n\r\nClick OK, check your foot control and try again.",
        nullptr},
    {58650,
        "No events were received from your foot control. It is possible you pressed the same pedals twice during the "
        "wizard.\r\n\r\nClick OK, press \"Start\" and try again.",
        nullptr},
    {58657, "The program cannot connect to the specified foot control.", nullptr},
    {58658, "The foot control has stopped functioning due to an error reading data.", nullptr},
    {58659, "This device is being used by another application.\r\nDe-allocate it or choose another device.", nullptr},
    {58660, "Foot Control Wizard", nullptr},
    {58688, "pedal", nullptr},
    {60272, "Start", nullptr},
    {60273, "Stop", nullptr},
    {60291, "Left", nullptr},
    {60292, "Middle", nullptr},
    {60293, "Right", nullptr},
};
} // namespace

void RegisterFCWizStrings()
{
    // The initialiser runs on the first call alone, even with several threads. The array lives as
    // long as the program, so pointers into it stay valid.
    static const bool registered = RegisterStringTable(kWizStrings, std::size(kWizStrings));
    (void)registered;
}
