/*
 * Turns a link with one of the accepted prefixes into a plain http or https address, or refuses it
 * with a reason. Parse first fixes the scheme, then rejects blanks and control characters, lets
 * QUrl judge the rest strictly, and finally checks credentials and port on the raw text.
 */
#include "HvkLink.h"

#include "STLHelper.h"

#include <QUrl>

namespace {

// Returns false in every case, so a caller can report and leave in one statement; why may be null.
bool Fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool CHvkLink::IsHvkUrl(const std::string& text)
{
    return text.size() > 7 && StartsWithNoCase(text, "hvkhttp");
}

bool CHvkLink::Parse(const std::string& text, std::string* httpUrl, std::string* why)
{
    std::string scheme;
    size_t slashes = 0; // where "//" begins
    if (StartsWithNoCase(text, "hvkhttps://"))
        scheme = "https", slashes = 9;
    else if (StartsWithNoCase(text, "hvkhttp://"))
        scheme = "http", slashes = 8;
    else if (StartsWithNoCase(text, "https://"))
        scheme = "https", slashes = 6;
    else if (StartsWithNoCase(text, "http://"))
        scheme = "http", slashes = 5;
    else
        return Fail(why, "not a link of the program");
    // As unsigned char, UTF-8 bytes above 0x7F do not compare as negative and so do not count as
    // blanks.
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7F)
            return Fail(why, "blank or control character in the address");
    // For the hvkhttps prefix the slashes begin at index 9, so rest keeps them and only the scheme
    // is replaced.
    const std::string rest = text.substr(slashes);
    const QUrl url(QString::fromStdString(scheme + ":" + rest), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return Fail(why, "not a valid address");
    // Read from the text as given: the parser drops an empty user part and an empty port.
    const std::string authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    if (!url.userInfo().isEmpty() || authority.find('@') != std::string::npos)
        return Fail(why, "user name or password in the address");
    // A port given must be 1..65535 (an empty one counts as given).
    const size_t hostEnd = authority.rfind(']');
    // Colons inside a bracketed IPv6 host are not port separators, so the search starts at the
    // closing bracket.
    const bool portGiven = authority.find(':', hostEnd == std::string::npos ? 0 : hostEnd) != std::string::npos;
    const int port = url.port(-1);
    // An empty port reads as -1 and a port of 0 as 0; both are refused here.
    if (portGiven && (port < 1 || port > 65535))
        return Fail(why, "bad port");
    if (httpUrl)
        *httpUrl = url.toString(QUrl::FullyEncoded).toStdString();
    return true;
}
