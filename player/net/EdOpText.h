// The edit operations' XML in the form the command framing carries: one line without the
// separator. The library that saves the XML ends it with a line feed, which is no part of the
// data, and notes hold CR LF inside their CDATA sections; a section with a line break (or the
// separator) becomes character data where CR, LF and "[" are character references, which any
// XML reader gives back as the very characters, and attribute values get the same references.
#pragma once
#include <string>
#include <string_view>

namespace EdOpText {

// The one-line form of xml; false when the text cannot be carried so (a line break or the
// separator inside markup, an unclosed section). On success out holds neither CR, LF nor the
// separator.
bool OneLine(std::string_view xml, std::string* out);

} // namespace EdOpText
