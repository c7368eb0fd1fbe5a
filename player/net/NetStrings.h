// Ids of the network access's texts in the string table (NetStrings.cpp registers them).
#pragma once

constexpr unsigned IDS_WEB_NO_RIGHTS = 58640;     // "You have no rights to work with this file."
constexpr unsigned IDS_WEB_CANNOT_EDIT = 60025;   // "You cannot edit this file."
constexpr unsigned IDS_WEB_NOT_ON_SERVER = 60026; // "This file is not on the Vqs server"
constexpr unsigned IDS_WEB_NEEDS_REBUILD = 60027; // the offer to rebuild the file
constexpr unsigned IDS_WEB_BEING_REBUILT = 60028; // "The file is being rebuilt ..."
constexpr unsigned IDS_WEB_SERVER_ERROR = 60029;  // "Unexpected server error."
constexpr unsigned IDS_WEB_DOWNLOADED_BY = 60030; // "%s has downloaded this file ..."
constexpr unsigned IDS_WEB_EDITED_BY = 60031;     // "%s is already editing this file ..."
constexpr unsigned IDS_WEB_REPORTER = 60033;      // "Reporter"
constexpr unsigned IDS_WEB_YOU = 60034;           // "You"
constexpr unsigned IDS_WEB_SERVER_ERROR_LONG = 61840;
constexpr unsigned IDS_WEB_CLOUD_ERROR = 61841;
constexpr unsigned IDS_WEB_NO_GLINK = 61842;
constexpr unsigned IDS_WEB_NO_LONGER_STORED = 61843;
constexpr unsigned IDS_WEB_CLOUD_DISABLED = 61844;
constexpr unsigned IDS_WEB_NOT_ON_CLOUD = 61845;
constexpr unsigned IDS_WEB_BAD_LOGON = 61846;
constexpr unsigned IDS_WEB_NO_SEARCH_PAGE = 61847;
constexpr unsigned IDS_WEB_NOT_INITIALISED = 61848;
constexpr unsigned IDS_WEB_UNSAFE_VALUE = 61849;
constexpr unsigned IDS_WEB_FOREIGN_LINK = 61850;
constexpr unsigned IDS_WEB_SESSION_ENDED = 61851;
constexpr unsigned IDS_WEB_FIND_TITLE = 61852; // "Find in Vqs"

// Makes sure the table is linked in (call once before the first LoadStr of these ids).
bool NetStringsRegistered();
