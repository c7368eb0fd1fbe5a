// A video frame record met by a reader, handed to the play slot of its stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

class CWorkFile;
class CVPlayProc;
struct CryptDataCtx;
struct VPlayFrame;

// The frame of a whole "cadr" record (rec points at its tag) of a recording of the given
// version: its stream, its bytes and its time offset from the audio position. None for a
// record whose lengths do not fit.
struct PlayVideoFrame {
    int nStream = 0;
    const uint8_t* pData = nullptr;
    uint32_t nSize = 0;
    bool bKey = false;
    bool bSealed = false; // the payload is enciphered
    double dOffsetSec = 0;
};
std::optional<PlayVideoFrame> ParseVideoRecord(const uint8_t* rec, size_t len, uint32_t version);

// Deciphers the payload of a sealed record in place, one call for the whole payload (the
// bytes the sealing enciphered), and marks the record clear.
void DecipherVideoRecord(uint8_t* rec, size_t len, uint32_t version, CryptDataCtx* crypt);

// The play slot of a stream whose video plays now; null when none.
CVPlayProc* PlayingVideoSlot(CWorkFile& wf, int stream);

// Hands the record to its stream's play slot when that plays; false when the slot refused it.
// unseal: the record lies in a sealed area of an unlocked recording and is deciphered in place
// first; without it a sealed frame is not handed on.
bool HandVideoRecord(CWorkFile& wf, uint8_t* rec, size_t len, uint64_t apos, uint64_t xpos, bool deliver,
    CryptDataCtx* unseal = nullptr);
