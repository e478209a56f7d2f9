// One whole set-up of a kit through the real application and window, timed, with a probe on the
// user-interface thread: a 5 ms timer whose largest gap between two ticks is the longest stall.
//   bench_kit_setup KIT
// The caller provides the servers and the machine (VERIDOCK_CONFIG_HOST, VERIDOCK_LOG_HOST,
// VERIDOCK_CA_FILE, VERIDOCK_MACHINE). Prints on standard output, one per line:
//   idle_stall_ms MS   the largest gap while the window waits for the user (the timer's own jitter)
//   stall_ms MS        the largest gap from the check's click until the set-up has finished
//   busy_ms MS         the most processor time the thread spent inside one gap (the stall's own
//                      work, whatever the machine's load adds by making it wait for a processor)
//   setup_s SECONDS    from the check's click until the finishing button shows
// and the five longest and the five busiest gaps of the run on standard error, with when they happened and how much of
// each the thread spent working (the rest it waited for a processor: a loaded machine).
#include "app/Composition.h"
#include "qdependent/Application.h"
#include "qdependent/RemoteLogSender.h"

#include "WizardDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

using namespace Veridock;
using namespace Veridock::WizardDriver;

namespace {

const Person kPerson{QStringLiteral("Иванов Иван"), QStringLiteral("ООО Ромашка"), QStringLiteral("ivan@example.org")};

// Ticks every 5 ms on the user-interface thread and keeps the largest gaps between two ticks.
class StallProbe
{
public:
    struct Gap
    {
        double milliseconds;
        double at;               // seconds since the probe started
        double busyMilliseconds; // of it, the thread's own processor time: work rather than waiting
    };

    StallProbe()
    {
        clock_.start();
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
        last_ = clock_.nsecsElapsed();
        lastBusy_ = ThreadNanoseconds();
    }

    // Forgets the gaps so far; the next gap counts from now.
    void Restart()
    {
        gaps_.clear();
        busiest_.clear();
        last_ = clock_.nsecsElapsed();
        lastBusy_ = ThreadNanoseconds();
    }

    double Largest() const { return gaps_.empty() ? 0.0 : gaps_.front().milliseconds; }
    const std::vector<Gap>& Largest5() const { return gaps_; }
    const std::vector<Gap>& Busiest5() const { return busiest_; }

private:
    template <typename Order> static void Keep(std::vector<Gap>& five, const Gap& gap, Order order)
    {
        five.push_back(gap);
        std::sort(five.begin(), five.end(), order);
        if (five.size() > 5)
            five.pop_back();
    }

    static qint64 ThreadNanoseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    void Tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 busy = ThreadNanoseconds();
        const Gap gap{(now - last_) / 1e6, last_ / 1e9, (busy - lastBusy_) / 1e6};
        last_ = now;
        lastBusy_ = busy;
        Keep(gaps_, gap, [](const Gap& a, const Gap& b) { return a.milliseconds > b.milliseconds; });
        Keep(busiest_, gap, [](const Gap& a, const Gap& b) { return a.busyMilliseconds > b.busyMilliseconds; });
    }

    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 lastBusy_ = 0;
    std::vector<Gap> gaps_;
    std::vector<Gap> busiest_;
};

int Fail(const char* what)
{
    std::fprintf(stderr, "bench_kit_setup: %s\n", what);
    return 1;
}

int Run(int kit)
{
    QWidget* window = nullptr;
    if (!WaitFor([&] { return (window = TopLevel(QStringLiteral("MainWindow"))) != nullptr; }, 20000))
        return Fail("the window did not open");
    if (!ChooseKit(window, kit))
        return Fail("no such kit");

    StallProbe probe;
    QTest::qWait(1000);
    const double idle = probe.Largest();

    probe.Restart();
    QElapsedTimer clock;
    clock.start();
    if (!Click(window, QStringLiteral("startCheckingButton")))
        return Fail("no check to start");
    if (!WaitFor([&] { return Offers(window, QStringLiteral("startConfigureButton")); }, 120000))
        return Fail("the check did not offer the set-up");
    if (!Click(window, QStringLiteral("startConfigureButton")))
        return Fail("the set-up did not start");
    bool formFilled = false;
    bool formFailed = false;
    if (!WaitFor(
            [&] {
                if (!formFilled && !formFailed)
                    if (QWidget* form = TopLevel(QStringLiteral("CryptoProForm")))
                        (FillCryptoProForm(form, kPerson) ? formFilled : formFailed) = true;
                return formFailed || Offers(window, QStringLiteral("finishConfigureButton"));
            },
            300000) ||
        formFailed)
        return Fail("the set-up did not finish");
    const double seconds = clock.nsecsElapsed() / 1e9;

    const double busiest = probe.Busiest5().empty() ? 0.0 : probe.Busiest5().front().busyMilliseconds;
    std::printf("idle_stall_ms %.1f\nstall_ms %.1f\nbusy_ms %.1f\nsetup_s %.3f\n", idle, probe.Largest(), busiest,
                seconds);
    for (const auto* five : {&probe.Largest5(), &probe.Busiest5()}) {
        std::fprintf(stderr, five == &probe.Largest5() ? "longest gaps:\n" : "busiest gaps:\n");
        for (const StallProbe::Gap& gap : *five)
            std::fprintf(stderr, "  %.1f ms (%.1f ms of it busy) at %.3f s\n", gap.milliseconds, gap.busyMilliseconds,
                         gap.at);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return Fail("usage: bench_kit_setup KIT");
    const int kit = std::atoi(argv[1]);
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    const QDependent::Services services = App::PlatformServices();
    QDependent::Application application(appArgc, appArgv, services, App::WindowMaker(services));
    if (application.Init() != 0)
        return Fail("the application did not start");
    int result = 1;
    // Driven from inside the event loop, as a user's clicks arrive.
    QTimer::singleShot(0, [&] {
        result = Run(kit);
        QCoreApplication::exit(result);
    });
    application.exec();
    QDependent::EnableRemoteLog(false);
    return result;
}
