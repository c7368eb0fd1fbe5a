// Links of the program's URL protocols ("hvkhttp:" and "hvkhttps:"), as they arrive from the
// command line, the desktop's handler or the server find view. Only a well-formed address is
// taken: the exact scheme (any case), then "//", a host, an optional port 1..65535 and a path;
// no blanks or control characters and no user name or password in the address, since a link
// from outside must never carry credentials to a host of its own choosing.
#pragma once
#include <string>

class CHvkLink {
public:
    // Starts with "hvkhttp" and is longer than 7 characters: meant as a link (and then either
    // parsed or refused, never opened as a path).
    static bool IsHvkUrl(const std::string& text);
    // The http or https address of a valid link (or of a plain http or https address given
    // the same way, as on the command line); false with the reason otherwise.
    static bool Parse(const std::string& text, std::string* httpUrl, std::string* why = nullptr);
};
