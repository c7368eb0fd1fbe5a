// The question a wave device answers before it is opened: does it take this PCM format?
// The audio-device layer installs its implementation at start-up; tests install their own.
//
// Device ids are unsigned: 0 is the default device (the system's choice, standing where a
// wave mapper would), 1..n the devices of the device list; WAVE_DEV_NONE names no device.
#pragma once
#include "WFmtUtil.h"

#include <climits>
#include <cstdint>

using WaveDevId = unsigned;
constexpr WaveDevId WAVE_DEV_DEFAULT = 0;
constexpr WaveDevId WAVE_DEV_NONE = UINT_MAX;

// Results of a query, in the multimedia vocabulary.
constexpr uint32_t WAVE_QUERY_OK = 0;
constexpr uint32_t WAVE_QUERY_NODRIVER = 6;   // no device layer, or no such device
constexpr uint32_t WAVE_QUERY_BADFORMAT = 32; // the device refuses the format

struct IWaveFmtQuery {
    virtual ~IWaveFmtQuery() = default;
    // input: the recording direction (else playback).
    virtual uint32_t QueryFormat(WaveDevId device, bool input, const WAVEFORMATEX& fmt) = 0;
};

void SetWaveFmtQuery(IWaveFmtQuery* query);
IWaveFmtQuery* GetWaveFmtQuery();

// Asks the given query, else the installed one; WAVE_QUERY_NODRIVER when there is none.
uint32_t WaveFmtQuery(IWaveFmtQuery* query, WaveDevId device, bool input, const WAVEFORMATEX& fmt);
