// Shared end of every benchmark program: the usual console output, the CPU
// time per iteration of each run kept by benchmark name, and after the runs
// one line per (ours, baseline) pair with the ratio of their times: CPU time
// per iteration, or for the sides timed in turns (TimeInTurns) the median
// time of a side's calls, on the wall clock unless the label names a CPU
// clock; the heading over the lines says which.
// With --benchmark_repetitions=n each side is the median of its n runs.
//
// A label may carry its target, as in "tree sweep / every triangle
// (target <= 0.02)"; the line then also says whether the ratio met it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace benchratios {

// Console output as usual, and the CPU seconds per iteration of every run
// (steadier than wall time on a busy machine; the wall time is kept too),
// keyed by benchmark_name():
// "BM_X" for a plain benchmark, "BM_X/64" for one with an argument. Every
// repetition's run is kept; CpuSeconds answers their median.
class TimesReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.error_occurred) ++m_nErrors;
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0) {
        m_Seconds[r.benchmark_name()].push_back(r.cpu_accumulated_time / (double)r.iterations);
        m_RealSeconds[r.benchmark_name()].push_back(r.real_accumulated_time / (double)r.iterations);
        // The sides of a benchmark timed in turns (TimeInTurns): counter
        // "ours_ns" of "BM_X" is kept as "BM_X:ours", in seconds.
        for (const auto& counter : r.counters) {
          const std::string& key = counter.first;
          if (key.size() > 3 && key.compare(key.size() - 3, 3, "_ns") == 0)
            m_Seconds[r.benchmark_name() + ":" + key.substr(0, key.size() - 3)].push_back(counter.second.value * 1e-9);
        }
      }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median over the repetitions (the mean of the middle two for an even
  // count); 0 when the run was filtered out or failed.
  double CpuSeconds(const std::string& name) const { return Median(m_Seconds, name); }
  // The same of the runs' wall time per iteration.
  double RealSeconds(const std::string& name) const { return Median(m_RealSeconds, name); }
  // How many runs ended in an error (SkipWithError: the benchmark's scene
  // failed).
  int Errors() const { return m_nErrors; }
  // How many runs of the benchmark were kept.
  int Repetitions(const std::string& name) const {
    auto it = m_Seconds.find(name);
    return it == m_Seconds.end() ? 0 : (int)it->second.size();
  }

private:
  static double Median(const std::map<std::string, std::vector<double>>& runs, const std::string& name) {
    auto it = runs.find(name);
    if (it == runs.end() || it->second.empty()) return 0.0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  }

  std::map<std::string, std::vector<double>> m_Seconds, m_RealSeconds;
  int m_nErrors = 0;
};

struct Ratio {
  const char* label;
  const char* ours;      // benchmark names as TimesReporter keys them
  const char* baseline;
};

// "met" or "MISSED" for a label carrying "target <= x" or "target >= x";
// nullptr for a label without a target.
inline const char* TargetVerdict(const char* label, double ratio) {
  const char* t = strstr(label, "target ");
  char op[3] = {};
  double bound = 0.0;
  if (!t || sscanf(t + 7, "%2[<>=] %lf", op, &bound) != 2) return nullptr;
  if (strcmp(op, "<=") == 0) return ratio <= bound ? "met" : "MISSED";
  if (strcmp(op, ">=") == 0) return ratio >= bound ? "met" : "MISSED";
  return nullptr;
}

// The heading over the ratio lines, saying what their figures read: the CPU
// time per iteration of a run, or for the sides timed in turns (BM_X:ours,
// BM_X:base) the median time of a side's calls, read on the wall clock
// unless the ratio's label names the CPU clock it reads.
inline std::string RatiosHeading(const std::vector<Ratio>& ratios, int repetitions) {
  bool bTurns = false, bRuns = false;
  for (const Ratio& r : ratios) (strchr(r.ours, ':') || strchr(r.baseline, ':') ? bTurns : bRuns) = true;
  const std::string of = repetitions > 1 ? "median of " + std::to_string(repetitions) + " runs, " : "";
  if (!bTurns) return "ratios (" + of + "cpu ns per iteration)";
  if (!bRuns) return "ratios (" + of + "ns per call timed in turns: wall time unless the label names a cpu clock)";
  return "ratios (" + of + "cpu ns per iteration, or ns per call where timed in turns: wall time unless the label " +
         "names a cpu clock)";
}

inline void PrintRatios(const TimesReporter& times, const std::vector<Ratio>& ratios) {
  int repetitions = 0;
  for (const Ratio& r : ratios)
    repetitions = std::max(repetitions, std::max(times.Repetitions(r.ours), times.Repetitions(r.baseline)));
  // The heading on a line of its own when it is wider than the labels.
  const std::string heading = RatiosHeading(ratios, repetitions);
  int width = 0;
  for (const Ratio& r : ratios) width = std::max(width, (int)strlen(r.label));
  if ((int)heading.size() <= width)
    printf("\n%-*s %14s %14s %10s\n", width, heading.c_str(), "ours", "baseline", "ratio");
  else
    printf("\n%s\n%-*s %14s %14s %10s\n", heading.c_str(), width, "", "ours", "baseline", "ratio");
  for (const Ratio& r : ratios) {
    const double ours = times.CpuSeconds(r.ours), base = times.CpuSeconds(r.baseline);
    if (ours <= 0.0 || base <= 0.0) continue;  // filtered out
    const double ratio = ours / base;
    const char* verdict = TargetVerdict(r.label, ratio);
    printf("%-*s %14.1f %14.1f %10.4f%s%s\n", width, r.label, ours * 1e9, base * 1e9, ratio, verdict ? "  " : "",
           verdict ? verdict : "");
  }
  for (const Ratio& r : ratios)
    if (strchr(r.ours, ':')) {
      printf("(a side named BM_X:ours or BM_X:base is the median time of its calls, the two timed in turns: wall time\n"
             " unless its label names the CPU time it reads)\n");
      break;
    }
  fflush(stdout);
}

// The command line with the repetitions of the benchmarks taken in turns, in
// a random order, so that the load of a shared machine, which drifts over
// the minutes of a run, weighs on both sides of a ratio alike (a later flag
// on the command line can still turn it off). Keeps its strings while it
// lives.
class InterleavedArgs {
public:
  InterleavedArgs(int argc, char** argv) : m_aArgs(argv, argv + argc) {
    m_aArgs.insert(m_aArgs.begin() + (argc > 0 ? 1 : 0), m_szFlag);
    m_nArgs = (int)m_aArgs.size();
    m_aArgs.push_back(nullptr);
  }
  int Argc() const { return m_nArgs; }
  char** Argv() { return m_aArgs.data(); }

private:
  char m_szFlag[44] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> m_aArgs;
  int m_nArgs = 0;
};

// Times two workloads in turns inside one benchmark, a turn of each per
// iteration (the order swapping every iteration), so that whatever the
// machine does meanwhile (other processes, the core the thread is on, the
// clock's speed) weighs on both sides alike. A turn is as many calls as take
// some microseconds (counted once, before the timed loop), far above the
// clock's own cost; each turn is timed on its own, and each side reports the
// median of its turns, per call, as counters "ours_ns" and "base_ns": a turn
// that the scheduler interrupts lands in the tail and moves neither. A ratio
// names the sides "BM_X:ours" and "BM_X:base".
//
// The form with two more callables calls oursReady (baseReady) untimed
// before every turn of ours (base) and before its calls are counted: for
// sides that share one world and put it into their own state first.
//
// A turn is read on the wall clock unless a TurnClock comes first: the CPU
// time of the calling thread (what a plain benchmark reports, where the
// time the thread waits is not the work's), or that of every thread of the
// process (for work a driver hands to threads of its own, as Mesa's does).
enum class TurnClock { Wall, ThreadCpu, ProcessCpu };

inline double TurnClockNs(TurnClock clock) {
  timespec t{};
  clock_gettime(clock == TurnClock::ThreadCpu    ? CLOCK_THREAD_CPUTIME_ID
                : clock == TurnClock::ProcessCpu ? CLOCK_PROCESS_CPUTIME_ID
                                                 : CLOCK_MONOTONIC,
                &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

template <class OursReady, class Ours, class BaseReady, class Base>
void TimeInTurns(benchmark::State& state, TurnClock clock, OursReady&& oursReady, Ours&& ours, BaseReady&& baseReady,
                 Base&& base) {
  auto callsPerTurn = [clock](auto& side) {
    const double kTurnNs = 20000.0;
    int calls = 1;
    for (;;) {
      const double t0 = TurnClockNs(clock);
      for (int i = 0; i < calls; ++i) side();
      const double ns = TurnClockNs(clock) - t0;
      if (ns >= kTurnNs || calls >= (1 << 20)) return calls;
      calls = ns * 4 < kTurnNs ? calls * 4 : calls * 2;
    }
  };
  oursReady();
  const int oursCalls = callsPerTurn(ours);
  baseReady();
  const int baseCalls = callsPerTurn(base);
  auto turn = [clock](auto& side, int calls) {
    const double t0 = TurnClockNs(clock);
    for (int i = 0; i < calls; ++i) side();
    return (TurnClockNs(clock) - t0) / calls;
  };
  std::vector<double> oursNs, baseNs;
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) {
      oursReady();
      oursNs.push_back(turn(ours, oursCalls));
      baseReady();
      baseNs.push_back(turn(base, baseCalls));
    } else {
      baseReady();
      baseNs.push_back(turn(base, baseCalls));
      oursReady();
      oursNs.push_back(turn(ours, oursCalls));
    }
    oursFirst = !oursFirst;
  }
  auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  state.counters["ours_ns"] = median(oursNs);
  state.counters["base_ns"] = median(baseNs);
}

template <class OursReady, class Ours, class BaseReady, class Base>
void TimeInTurns(benchmark::State& state, OursReady&& oursReady, Ours&& ours, BaseReady&& baseReady, Base&& base) {
  TimeInTurns(state, TurnClock::Wall, oursReady, ours, baseReady, base);
}

template <class Ours, class Base>
void TimeInTurns(benchmark::State& state, TurnClock clock, Ours&& ours, Base&& base) {
  TimeInTurns(state, clock, [] {}, ours, [] {}, base);
}

template <class Ours, class Base>
void TimeInTurns(benchmark::State& state, Ours&& ours, Base&& base) {
  TimeInTurns(state, TurnClock::Wall, [] {}, ours, [] {}, base);
}

// The whole of a benchmark program's main: runs the benchmarks the command
// line selects and prints the ratios. `reporter`, when given, is used for the
// runs and keeps their times for lines of the program's own afterwards.
// Answers the program's exit status: 1 when a benchmark ended in an error
// (its scene failed; said after the ratios too), so that the short runs of
// the tests fail on it, else 0.
inline int RunAndPrintRatios(int argc, char** argv, const std::vector<Ratio>& ratios,
                             TimesReporter* reporter = nullptr) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimesReporter local;
  TimesReporter& times = reporter ? *reporter : local;
  benchmark::RunSpecifiedBenchmarks(&times);
  PrintRatios(times, ratios);
  benchmark::Shutdown();
  if (times.Errors() > 0) {
    printf("%d benchmark run%s ended in an error\n", times.Errors(), times.Errors() == 1 ? "" : "s");
    fflush(stdout);
    return 1;
  }
  return 0;
}

}  // namespace benchratios
