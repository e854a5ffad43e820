// Times `scan_notes` over 10,000 notes in 200 groups against `find -name '*.md'` over the same
// tree in the same run, and prints the ratio (target: at most 1.5).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/notes/notes_scan.h"

// Handed to `posix_spawnp` below, so `find` runs with the benchmark's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 200 groups of 50 notes make the 10,000 files both sides walk.
constexpr int kGroups = 200;
constexpr int kNotesPerGroup = 50;
// Odd, so the sorted times have a true middle: index 15 / 2 = 7, with seven runs on either side.
constexpr int kRuns = 15;
constexpr double kTargetRatio = 1.5;

// Calls `run` 16 times and times the last 15. The median keeps one slow run, such as a scheduling
// hiccup, from shifting the ratio.
double median_ms(const std::function<void()>& run) {
  run();  // warm the caches once
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

// Exits with 0 when the ratio is within the target, 1 when it is over, and 2 when the measurement
// itself could not be made.
int main() {
  // A writable array, because `mkdtemp` replaces the X's in place; the same array later names the
  // tree to remove.
  char pattern[] = "/tmp/quillet-scan-bench-XXXXXX";
  if (!mkdtemp(pattern)) return perror("mkdtemp"), 2;
  const fs::path root = fs::path(pattern) / "Quillet";
  for (int g = 0; g < kGroups; ++g) {
    // A quarter of the groups nest one level, as real libraries do.
    const fs::path group = root / (g % 4 == 0 ? "Projects" : "") / ("Group " + std::to_string(g));
    fs::create_directories(group);
    for (int n = 0; n < kNotesPerGroup; ++n)
      std::ofstream(group / ("Заметка " + std::to_string(n) + ".md")) << "1 + 1\n";
  }

  std::size_t size = 0;
  const double scan = median_ms([&] {
    auto answer = quillet::notes::scan_notes_folder(root.string());
    if (!answer.ok)
      std::fprintf(stderr, "scan failed: %s\n", answer.error.message.c_str()), std::exit(2);
    size = answer.value.size();
  });
  const std::string where = root.string();
  const double find = median_ms([&] {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // No shell is involved, so `*.md` reaches `find` unexpanded.
    const char* argv[] = {"find", where.c_str(), "-name", "*.md", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      std::exit(2);
    int status = 0;
    // Waiting inside the timed call makes the figure cover the whole life of the process, its
    // start-up included.
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
  });
  fs::remove_all(pattern);

  const double ratio = scan / find;
  std::printf(
      "scan_notes: %d notes in %d groups: %.2f ms (%zu bytes of JSON); find -name '*.md': %.2f "
      "ms\n",
      kGroups * kNotesPerGroup, kGroups, scan, size, find);
  std::printf("ratio scan_notes / find: %.2f (target <= %.1f) %s\n", ratio, kTargetRatio,
              ratio <= kTargetRatio ? "ok" : "OVER TARGET");
  return ratio <= kTargetRatio ? 0 : 1;
}
