// Texts of the server and network dialogs: opening by address, logon, waits, temporary links and the connection settings.
#pragma once
#include "UiStrings.h"

namespace NetUiStr {
constexpr unsigned kLinkBeingMade = 62100;
constexpr unsigned kAccountFor = 62101;
constexpr unsigned kConnect = 62102;
constexpr unsigned kConnectingTo = 62103;
constexpr unsigned kCopyLink = 62104;
constexpr unsigned kFileName = 62105;
constexpr unsigned kGenerateLink = 62106;
constexpr unsigned kGetTempLink = 62107;
constexpr unsigned kGetLinkTo = 62108;
constexpr unsigned kInterrupt = 62109;
constexpr unsigned kLinkValidFor = 62110;
constexpr unsigned kKerberosTicket = 62111;
constexpr unsigned kOpenUrl = 62112;
constexpr unsigned kOriginalFile = 62113;
constexpr unsigned kRecordingStart = 62114;
constexpr unsigned kRememberPassword = 62115;
constexpr unsigned kStopPlayback = 62116;
constexpr unsigned kNotEncrypted = 62117;
constexpr unsigned kWaitingForOpen = 62118;
constexpr unsigned kThisAccount = 62119;
constexpr unsigned kUrl = 62120;
constexpr unsigned kSearchPage = 62121;
constexpr unsigned kWaitingForData = 62122;
constexpr unsigned kWaitingForServer = 62123;
constexpr unsigned kWaitingForFile = 62124;
constexpr unsigned kWebPage = 62125;
constexpr unsigned kHours = 62126;
constexpr unsigned kLinkArea = 62127;
constexpr unsigned kTempLinkItem = 62128;
constexpr unsigned kServerSlow = 62129;
} // namespace NetUiStr

// The text of one of these ids (or of the toolkit's shared ones) as a QString.
QString NetUiText(unsigned id);
