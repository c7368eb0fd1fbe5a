// Hands any bytes to the automation members that take arguments from another program, as the
// bus delivers them: OpenFile (a path text), SetPosition (a variant of any type) and SessionTime
// (an index). Each must answer with a result code, never crash, and leave nothing open that a
// refused argument asked for.
#include "CoreModule.h"
#include "HvPlayerCore.h"
#include "HvPlayerCoreDBus.h"
#include "tests/CoreCOM/CoreFakes.h"

#include <QDBusVariant>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

QVariant VariantOf(uint8_t kind, const uint8_t* p, size_t n)
{
    double d = 0;
    int64_t i = 0;
    std::memcpy(&d, p, std::min(n, sizeof d));
    std::memcpy(&i, p, std::min(n, sizeof i));
    switch (kind % 5) {
    case 0: return QVariant(d);
    case 1: return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(n)));
    case 2: return QVariant(qlonglong(i));
    case 3: return QVariant(bool(i & 1));
    default: return QVariant();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    FakePlayerHost host;
    host.recording = data[1] & 1;
    host.clockKnown = data[1] & 2;
    host.clock = uint64_t(data[1]) << 50;
    std::recursive_mutex lock;
    CHvPlayerCore core(host, lock);
    CCoreModule module(host);
    CHvPlayerCoreDBus bus(core, module);
    const uint8_t* p = data + 2;
    const size_t n = size - 2;
    switch (data[0] % 3) {
    case 0: bus.OpenFile(QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(n))); break;
    case 1: bus.SetPosition(QDBusVariant(VariantOf(data[1] >> 2, p, n))); break;
    default: {
        int32_t index = 0;
        std::memcpy(&index, p, std::min(n, sizeof index));
        double stop = 0;
        (void)bus.SessionTime(index, stop);
        break;
    }
    }
    (void)bus.ErrorInfo();
    (void)bus.ErrorInfoExt();
    g_MessErr.Clear();
    return 0;
}
