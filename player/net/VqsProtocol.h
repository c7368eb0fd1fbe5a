// Constants of the web access server's protocol shared by the request layer and the sessions,
// and the masking of its secrets (session ids, the echoed status answer, passwords) in every
// text that goes to the log or into an error.
#pragma once
#include <string>
#include <string_view>

namespace VqsProtocol {

// Joins the fields of a command body.
constexpr std::string_view kSep = "[1E7XBPFXUD]";

// A value the body can carry: neither the separator nor a line break in it.
bool IsSafeValue(std::string_view value);
// A command body ("Sess=...") with the values of Sess and PAnsw masked; any other body is
// shown by its length only.
std::string RedactBody(const std::string& body);
// A text for the log or an error's details: Sess= and PAnsw= values, the "sSessGUID" member
// (as JSON and as field text) and every registered secret masked.
std::string RedactText(std::string text);

} // namespace VqsProtocol
