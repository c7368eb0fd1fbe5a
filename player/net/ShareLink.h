// Share links of cloud storage services turned into the addresses that deliver the file. The
// hosts that identify the services and the hosts that serve their files are settings.
#pragma once
#include <string>

struct ShareHosts {
    std::string shortHostA = "1drv.ms";                    // short share links of a personal cloud drive
    std::string apiHostA = "api.onedrive.com";             // its sharing API
    std::string fileHostB = "drive.google.com";            // file sharing of a second drive service
    std::string webHostC = "www.dropbox.com";              // web host of a file-hosting service
    std::string directHostC = "dl.dropboxusercontent.com"; // its direct-download host
};

// What ConvertShareLink made of an address.
enum ShareLinkResult { kShareRefused = -1, kShareNone = 0, kShareConverted = 1 };

// Rewrites host and path in place for a share link (kShareConverted); kShareNone when the
// address is none, kShareRefused (host and path unchanged) for a share link whose file
// identifier holds characters no identifier has. url is the whole address as given (its user
// part is never part of the token).
int ConvertShareLink(const ShareHosts& hosts, const std::string& url, std::string* host, std::string* path);

// The token of a link of the first kind: "u!" and the Base64 of the address, "=" dropped,
// "/" as "_" and "+" as "-".
std::string ShareTokenOf(const std::string& url);
