// The null output: the device clock without a consumer.
#include "WaveClockSink.h"

namespace hvk::platform {

std::unique_ptr<IWaveSink> MakeWaveSinkNull(double pace)
{
    return std::make_unique<CWaveClockSink>(pace, nullptr);
}

} // namespace hvk::platform
