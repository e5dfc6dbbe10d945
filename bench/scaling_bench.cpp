// How the scheduler's pass grows with the number of scheduled tasks, and the
// button poll with the number of events waiting in SDL's queue.
#include "app/task.h"
#include "bench/timing.h"
#include "sys/sys.h"

#include <SDL.h>

#include <vector>

namespace {
// SDL 1.2's queue holds at most this many events and refuses more
// (tests/sys_test.cpp checks it).
constexpr int QUEUE_CAPACITY = 127;

// Stays scheduled and does the least a task can do.
class IdleTask : public Task {
  public:
    void update(std::uint32_t delta) override { total += delta; }
    std::uint32_t total = 0;
};

void BM_RunTasks(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<IdleTask> tasks(count);
    TaskSet set;
    for (std::size_t i = 0; i < count; ++i) {
        tasks[i].priority = static_cast<std::int32_t>(i);
        addTask(set, &tasks[i]);
    }
    timeEach(state, [&] { runTasks(set, 1); });
    state.SetComplexityN(state.range(0));
}

// Only the poll is timed; refilling the queue before it is not.
void BM_PollButtons(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int queued = static_cast<int>(state.range(0));
    SDL_Event press{};
    press.type = SDL_JOYBUTTONDOWN;
    press.jbutton.state = SDL_PRESSED;
    std::uint8_t buttons[BUTTON_COUNT];
    unsigned long allocations = 0;
    for (auto _ : state) {
        for (int i = 0; i < queued; ++i) {
            press.jbutton.button = static_cast<Uint8>(i % BUTTON_COUNT);
            if (SDL_PushEvent(&press) != 0) {
                state.SkipWithError("SDL refused an event: its queue is smaller than thought");
                return;
            }
        }
        allocCountBegin();
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(sysPollButtons(buttons));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        allocations += allocCountEnd().allocations;
    }
    state.counters["allocs"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetComplexityN(queued);
}
} // namespace

BENCHMARK(BM_RunTasks)->RangeMultiplier(4)->Range(1, 1000)->Complexity(benchmark::oN);
// An empty queue apart, since a complexity fit needs N above zero.
BENCHMARK(BM_PollButtons)->Arg(0)->UseManualTime();
BENCHMARK(BM_PollButtons)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Arg(QUEUE_CAPACITY)
    ->UseManualTime()
    ->Complexity(benchmark::oN);
