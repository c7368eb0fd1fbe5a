// Pedal latency: 200 presses of a joystick button (a fake one whose state flips, since no
// virtual input device is at hand here) travel through the poll timer at FCTimeScan 10 ms, the
// decoding and the posted pedal message to a listener that stamps each one, as the player view
// does. The floor is a blocking read() of a descriptor woken by the same flip (as evtest reads
// a node). Prints p50 and p99 of both and (ours - floor) / FCTimeScan; the poll period is the
// pedals' combination window, so the target is p99 <= 20 ms and a ratio <= 1.1.
#include "FootCtrlFakes.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPresses = 200;
constexpr int kScanMs = 10;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

class StampingView : public PedalListener {
public:
    std::function<void()> onPress;

protected:
    bool event(QEvent* e) override
    {
        const bool handled = PedalListener::event(e);
        if (e->type() == FCtrlMsgEvent::EventType() && onPress)
            onPress();
        return handled;
    }
};

std::vector<double> Ours()
{
    FakeFootMap f;
    FCtrlParams p = f.map.Params();
    p.pollMs = kScanMs;
    f.map.SetParams(p);
    f.joy.joy = {{"Bench Pedal"}};
    StampingView view;
    const int id = f.map.ConnectFCtrl(kFCtrlCodeJoystick, "Bench Pedal", &view, 3);
    f.map.EnableFCtrl(id, true, false);
    std::mt19937 rnd(7);
    std::vector<double> lat;
    Clock::time_point flipped;
    auto flip = [&] {
        f.joy.joy[0].buttons ^= 1u;
        flipped = Clock::now();
    };
    view.onPress = [&] {
        lat.push_back(Ms(Clock::now() - flipped));
        if (int(lat.size()) >= kPresses)
            QCoreApplication::quit();
        else
            QTimer::singleShot(int(rnd() % kScanMs), flip);
    };
    QTimer::singleShot(0, flip);
    QCoreApplication::exec();
    return lat;
}

std::vector<double> Floor()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::vector<double> lat;
    Clock::time_point sent;
    std::thread reader([&] {
        char c;
        for (int i = 0; i < kPresses && read(fds[0], &c, 1) == 1; ++i)
            lat.push_back(Ms(Clock::now() - sent));
    });
    std::mt19937 rnd(7);
    for (int i = 0; i < kPresses; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + rnd() % kScanMs));
        sent = Clock::now();
        (void)!write(fds[1], "x", 1);
    }
    reader.join();
    close(fds[0]);
    close(fds[1]);
    return lat;
}

} // namespace

int main()
{
    FootTestApp();
    const std::vector<double> ours = Ours();
    const std::vector<double> floor = Floor();
    const double p50 = Percentile(ours, 0.5), p99 = Percentile(ours, 0.99);
    const double f50 = Percentile(floor, 0.5), f99 = Percentile(floor, 0.99);
    std::printf("pedal latency over %d presses, FCTimeScan %d ms\n", kPresses, kScanMs);
    std::printf("ours : p50 %.2f ms  p99 %.2f ms\n", p50, p99);
    std::printf("floor: p50 %.2f ms  p99 %.2f ms\n", f50, f99);
    std::printf("(ours - floor) / FCTimeScan: p50 %.2f  p99 %.2f\n", (p50 - f50) / kScanMs, (p99 - f99) / kScanMs);
    return p99 <= 20.0 && (p99 - f99) / kScanMs <= 1.1 ? 0 : 1;
}
