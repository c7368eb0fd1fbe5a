// Start-up of the media platform for its users. The encoders and decoders behind the media
// library are FFmpeg's, linked with the program, so loading always succeeds: the first load
// names the libraries' versions in the log once. Start-up and shut-down keep each owner's
// started flag, so the owners' calls stay paired as they are with a platform that counts them.
#pragma once
#include <string>

class CReleaseModeDebug;
struct ErPr_ERR_DESCR;

// Makes sure the media platform is there; true. The first call that brings a sink writes
// the versions line to it.
bool MFHelperLoad(ErPr_ERR_DESCR* d, CReleaseModeDebug* log = nullptr);
// "MediaLib: avcodec 59.37.100, avformat 59.27.100, avutil 57.28.100" with
// the versions of the libraries in use.
std::string MFHelperVersionText();
// Sets the owner's flag once (a second call for the same owner does nothing more); true.
bool MFHelperStartup(bool* started, ErPr_ERR_DESCR* d);
// Clears the owner's flag when set; an owner that never started is left alone; true.
bool MFHelperShutdown(bool* started, ErPr_ERR_DESCR* d);
