// The machine's own share in a CPU figure: a fixed piece of work, cut into as many bursts as a
// lone trelvin2-cli unit wakes for (about 36 voluntary switches) and spread over about a unit's
// time, from a fresh process. Its least CPU is the work's true cost; how far the others lie above
// it is what this machine charges a short-lived process that wakes now and then (on a virtual
// machine, the host's scheduling of its vCPUs), beside which trelvin2-cli's own CPU is read.
//   build/bench_fixed_work
#include <time.h>

namespace {

constexpr int kBursts = 36;
constexpr long kPauseNs = 30'000'000;  // 36 x 30 ms: about a unit's 1.15 s
constexpr int kStepsPerBurst = 100'000;

volatile unsigned sink;

}  // namespace

int main() {
  for (int burst = 0; burst < kBursts; ++burst) {
    timespec pause{0, kPauseNs};
    nanosleep(&pause, nullptr);
    auto x = static_cast<unsigned>(burst);
    for (int step = 0; step < kStepsPerBurst; ++step) x = x * 1664525u + 1013904223u;
    sink = x;
  }
  return 0;
}
