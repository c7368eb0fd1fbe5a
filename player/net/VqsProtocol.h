// Constants of the web access server's protocol shared by the request layer and the sessions,
// and the masking of its secrets (session ids, the echoed status answer, passwords) in every
// text that goes to the log or into an error.
#pragma once
#include "FieldText.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Milliseconds of the steady clock.
uint64_t TickMs();
// The text with A-Z made lower case (host names, header names).
std::string LowerAscii(std::string text);

// An answer schema of one record with the fields (kind letter, key) in order.
std::vector<TXTFIELD_DESCR> FlatSchema(std::initializer_list<std::pair<char, const char*>> fields);
// The text of a parsed field; empty when the answer did not carry it.
std::string TextOf(const TXTFIELD_DESCR& e);
// The number of a parsed integer field; def when the answer did not carry it.
int32_t IntOf(const TXTFIELD_DESCR& e, int32_t def = 0);

} // namespace VqsProtocol
