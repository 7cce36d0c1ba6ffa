// A metafile run as jobs writes byte for byte the output and the summary of the run on one
// job: random metafiles of random machines, with rows whose files are missing or unsound,
// several input-words sets a row, some rows left out, expectations, every trace mode.

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "jobs/job_threads.h"
#include "jobs/ordered_jobs.h"
#include "random_machines.h"
#include "run/command_line.h"
#include "run/file_reader.h"
#include "run/run.h"
#include "temp_folder.h"
#include "threads/ordered_tasks.h"

namespace tesselite {
namespace {

// A metafile of random rows in `folder_i` of 1 to `most_sets_i` input-words sets, some of them
// with a fault, and an expectations file for some of the sets; returns the metafile's path.
std::string write_batch(const TempFolder& folder_i, std::uint32_t seed_i, std::size_t rows_i,
                        int most_sets_i) {
  Generator generator(seed_i);
  std::mt19937 random(seed_i);
  const auto chance = [&random](int percent) {
    return std::uniform_int_distribution<int>(1, 100)(random) <= percent;
  };
  std::string metafile;
  std::string expectations;
  for (std::size_t r = 1; r <= rows_i; ++r) {
    const MachineDefinition m = generator.machine();
    const std::string name = "m" + std::to_string(r);
    const std::string states = folder_i.write(
        name + ".sta", lines_of({m.initial_states, m.halting_states, m.internal_states}));
    const std::string alphabet = folder_i.write(
        name + ".abt", lines_of({m.empty_symbols, m.internal_symbols, m.input_symbols}));
    const std::string rules = folder_i.write(name + ".rul", transitions_file(m));
    const std::string description = folder_i.write(name + ".dsc", "Machine " + name + "\n");
    std::string row = description + " " + std::to_string(m.tapes) + " ";
    // A row of a missing file, of an unsound file, or of a wrong number of tapes.
    if (chance(8)) {
      row += folder_i.path().string() + "/missing.sta";
    } else if (chance(8)) {
      row += folder_i.write(name + ".bad", "q0\n");
    } else {
      row += states;
    }
    row += " " + alphabet + " " + rules;
    const std::size_t sets =
        std::size_t(std::uniform_int_distribution<int>(1, most_sets_i)(random));
    for (std::size_t s = 1; s <= sets; ++s) {
      FileData words = generator.input_words(m);
      // A word of a symbol that no alphabet has.
      if (chance(10)) words.front().push_back("zz");
      std::string text;
      for (const FileRow& word : words) text += joined(word.strings()) + "\n";
      row += " " + folder_i.write(name + "." + std::to_string(s) + ".in", text);
      if (chance(20)) {
        expectations += std::to_string(r) + " " + std::to_string(s) + " " +
                        (chance(50) ? "ACCEPTED" : "REJECTED") + "\n";
      }
    }
    metafile += row + "\n";
  }
  folder_i.write("expected", expectations);
  return folder_i.write("metafile", metafile);
}

struct Outcome {
  std::string output;
  std::string summary;
  int status = 0;
};

std::string read_file(const std::string& path_i) {
  std::ifstream file(path_i, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The program run on `metafile_i` in-process with `settings_i` and TESSELITE_JOBS=`jobs_i`.
// What varies from run to run is masked: the jobs on the settings line, the wall seconds of
// the summary.
Outcome run_batch(const std::string& metafile_i, const std::vector<std::string>& settings_i,
                  unsigned jobs_i, const std::string& summary_i) {
  for (const std::string& setting : settings_i) putenv(const_cast<char*>(setting.c_str()));
  const std::string jobs = "TESSELITE_JOBS=" + std::to_string(jobs_i);
  putenv(const_cast<char*>(jobs.c_str()));
  machine_counter_s = 0;
  Outcome outcome;
  {
    CapturedOutput captured;
    const char* const argv[] = {"tesselite", metafile_i.c_str()};
    outcome.status = run_program(2, argv);
    outcome.output = captured.text();
  }
  unsetenv("TESSELITE_JOBS");
  for (const std::string& setting : settings_i)
    unsetenv(setting.substr(0, setting.find('=')).c_str());
  outcome.output = std::regex_replace(outcome.output, std::regex(", jobs [0-9]+\n"), ", jobs N\n");
  outcome.summary = std::regex_replace(read_file(summary_i), std::regex("\"wall_seconds\":[^,}]*"),
                                       "\"wall_seconds\":S");
  return outcome;
}

// Outcomes of `metafile_i` with each of `cases_i` run on one job and on several.
void expect_as_one_job(const std::string& metafile_i, const std::string& summary_i,
                       const std::vector<std::vector<std::string>>& cases_i) {
  for (const std::vector<std::string>& settings : cases_i) {
    SCOPED_TRACE(joined(settings));
    const Outcome one = run_batch(metafile_i, settings, 1, summary_i);
    // Runs that decide, and sets or rows that fail.
    ASSERT_NE(one.output.find("Result : Input word(s) "), std::string::npos);
    ASSERT_NE(one.output.find("FATAL ERROR"), std::string::npos);
    for (unsigned jobs : {3u, 16u}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      const Outcome many = run_batch(metafile_i, settings, jobs, summary_i);
      EXPECT_EQ(many.status, one.status);
      EXPECT_TRUE(many.output == one.output) << "the outputs differ";
      EXPECT_EQ(many.summary, one.summary);
    }
  }
}

// Items that write in pieces, at random moments, more than may wait: their texts come out
// in item order, and each item learns how many items before it count.
TEST(OrderedJobs, WriteInItemOrderAndCountInOrder) {
  constexpr std::size_t ITEMS = 300;
  std::string expected;
  std::vector<std::uint64_t> expected_before(ITEMS);
  std::uint64_t counted = 0;
  for (std::size_t i = 0; i < ITEMS; ++i) {
    for (std::size_t piece = 0; piece < i % 7; ++piece) {
      expected += "item " + std::to_string(i) + " piece " + std::to_string(piece) + "\n";
    }
    expected_before[i] = counted;
    counted += i % 3 == 0 ? 1 : 0;
  }
  for (const auto& [jobs, started_ahead] :
       {std::pair{1u, false}, std::pair{4u, false}, std::pair{16u, false}, std::pair{4u, true}}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs) + (started_ahead ? ", threads started ahead" : ""));
    std::optional<JobThreads> threads;
    if (started_ahead) threads.emplace(jobs, std::vector<int>{});
    std::string written;
    std::string summary;
    OrderedJobs ordered(jobs,
                        {[&written](std::string_view text_i) { written += text_i; },
                         [&summary](std::string_view text_i) { summary += text_i; }},
                        64);
    std::vector<std::uint64_t> before(ITEMS);
    ordered.run(
        ITEMS,
        [&](std::size_t task_i, std::size_t first_i, std::size_t end_i) {
          std::uint64_t counts = 0;
          for (std::size_t i = first_i; i < end_i; ++i) counts += i % 3 == 0 ? 1 : 0;
          // Tasks before this one that have not said are counted here, but where item 150
          // lies, which cannot be: that count is waited for.
          const auto count_items = [](std::size_t first, std::size_t end) {
            std::uint64_t multiples_of_three = 0;
            for (std::size_t i = first; i < end; ++i) multiples_of_three += i % 3 == 0 ? 1 : 0;
            return first <= 150 && 150 < end ? std::nullopt : std::optional(multiples_of_three);
          };
          std::uint64_t count = task_i % 2 == 0
                                    ? ordered.publish_counted(task_i, counts, count_items)
                                    : ordered.publish_counted(task_i, counts);
          for (std::size_t i = first_i; i < end_i; ++i) {
            before[i] = count;
            count += i % 3 == 0 ? 1 : 0;
            for (std::size_t piece = 0; piece < i % 7; ++piece) {
              if ((i + piece) % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
              ordered.write(task_i, 0,
                            "item " + std::to_string(i) + " piece " + std::to_string(piece) + "\n");
            }
            ordered.write(task_i, 1, std::to_string(i) + ",");
          }
          return true;
        },
        [] { return true; }, {}, threads ? &*threads : nullptr);
    EXPECT_EQ(written, expected);
    std::string items;
    for (std::size_t i = 0; i < ITEMS; ++i) items += std::to_string(i) + ",";
    EXPECT_EQ(summary, items);
    EXPECT_EQ(before, expected_before);
  }
}

// A task that ends the batch, in the middle of its items: the texts before it and its own
// are written, no later one, though later tasks wrote more than may wait and waited for a
// count that the ending task never gives.
TEST(OrderedJobs, ATaskThatEndsTheBatchIsTheLastWritten) {
  constexpr std::size_t ITEMS = 200;
  constexpr std::size_t LAST = 100;
  std::string expected;
  for (std::size_t i = 0; i <= LAST; ++i) expected += "item " + std::to_string(i) + "\n";
  for (const unsigned jobs : {1u, 4u, 16u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    std::string written;
    OrderedJobs ordered(jobs, {[&written](std::string_view text_i) { written += text_i; }}, 64);
    std::optional<std::size_t> ending_task;
    const std::optional<std::size_t> ended_by = ordered.run(
        ITEMS,
        [&](std::size_t task_i, std::size_t first_i, std::size_t end_i) {
          const bool ends = first_i <= LAST && LAST < end_i;
          if (ends) {
            ending_task = task_i;
          } else {
            ordered.publish_counted(task_i, end_i - first_i);
          }
          for (std::size_t i = first_i; i < end_i; ++i) {
            ordered.write(task_i, 0, "item " + std::to_string(i) + "\n");
            if (i == LAST) return false;
          }
          return true;
        },
        [] { return true; }, {});
    EXPECT_EQ(written, expected);
    ASSERT_TRUE(ending_task.has_value());
    EXPECT_EQ(ended_by, ending_task);
  }
}

// Every batch runs once on each thread, the same threads from batch to batch, and a batch
// returns only when all are done with it.
TEST(JobThreads, RunEachBatchOnEveryThread) {
  JobThreads threads(5, {});
  std::set<std::thread::id> first_ids;
  for (int batch = 0; batch < 3; ++batch) {
    std::mutex mutex;
    std::set<std::thread::id> ids;
    int runs = 0;
    threads.run([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const std::lock_guard lock(mutex);
      ids.insert(std::this_thread::get_id());
      ++runs;
    });
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
    if (batch == 0) first_ids = ids;
    EXPECT_EQ(ids, first_ids);
  }
}

// With no thread started, as when the system has none to give, the caller runs the batch.
TEST(JobThreads, WithNoThreadTheCallerRunsTheBatch) {
  JobThreads threads(0, {});
  EXPECT_EQ(threads.size(), 0u);
  EXPECT_EQ(threads.workers(), 1u);
  std::thread::id ran_on;
  threads.run([&ran_on] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// As many threads as the processors the program may use keep to one each, from batch to
// batch; more or fewer move freely, as every thread does otherwise.
TEST(JobThreads, KeepToAProcessorEachWhenAsManyAsProcessors) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  const unsigned processors = unsigned(CPU_COUNT(&allowed));
  for (const unsigned count : {processors, processors + 1, processors - 1}) {
    if (count == 0) continue;
    SCOPED_TRACE(std::to_string(count) + " threads on " + std::to_string(processors));
    JobThreads threads(count, {});
    std::map<std::thread::id, std::set<int>> kept_to;
    for (int batch = 0; batch < 3; ++batch) {
      std::mutex mutex;
      threads.run([&] {
        cpu_set_t own;
        CPU_ZERO(&own);
        ASSERT_EQ(sched_getaffinity(0, sizeof(own), &own), 0);
        int only = -1;
        if (CPU_COUNT(&own) == 1) {
          for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &own)) only = cpu;
          }
          EXPECT_EQ(sched_getcpu(), only);
        } else {
          EXPECT_TRUE(CPU_EQUAL(&own, &allowed));
        }
        const std::lock_guard lock(mutex);
        kept_to[std::this_thread::get_id()].insert(only);
      });
    }
    ASSERT_EQ(kept_to.size(), count);
    std::set<int> processors_kept;
    for (const auto& [id, cpus] : kept_to) {
      ASSERT_EQ(cpus.size(), 1u);
      processors_kept.insert(*cpus.begin());
    }
    if (count == processors) {
      EXPECT_EQ(processors_kept.size(), count);
      EXPECT_EQ(processors_kept.count(-1), 0u);
    } else {
      EXPECT_EQ(processors_kept, std::set<int>{-1});
    }
  }
}

// The threads that a thread kept to a processor starts, for the sets of a row or a run's
// helpers, run on every processor the program may use.
TEST(JobThreads, ThreadsStartedByAKeptThreadRunOnEveryProcessor) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  const auto runs_on_every_processor = [&allowed] {
    cpu_set_t own;
    CPU_ZERO(&own);
    return sched_getaffinity(0, sizeof(own), &own) == 0 && CPU_EQUAL(&own, &allowed);
  };
  JobThreads threads(unsigned(CPU_COUNT(&allowed)), {});
  std::atomic<bool> taken{false};
  std::atomic<int> kept{0};
  std::atomic<int> sets_elsewhere{0};
  std::atomic<int> helpers_elsewhere{0};
  std::atomic<int> helper_tasks{0};
  threads.run([&] {
    if (!runs_on_every_processor()) ++kept;
    if (taken.exchange(true)) return;
    OrderedJobs sets(3, {[](std::string_view) {}});
    sets.run(
        6,
        [&](std::size_t, std::size_t, std::size_t) {
          if (!runs_on_every_processor()) ++sets_elsewhere;
          return true;
        },
        [] { return true; }, {});
    OrderedTasks helpers(3);
    helpers.run(
        8, 8, false,
        [&](std::size_t, unsigned worker_i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (worker_i == 0) return;
          ++helper_tasks;
          if (!runs_on_every_processor()) ++helpers_elsewhere;
        },
        [](std::size_t) { return true; });
  });
  // Only where they are kept: one processor alone leaves them free.
  if (CPU_COUNT(&allowed) > 1) {
    EXPECT_GT(kept, 0);
  }
  EXPECT_EQ(sets_elsewhere, 0);
  EXPECT_GT(helper_tasks, 0);
  EXPECT_EQ(helpers_elsewhere, 0);
}

// A large file read in parts on several threads gives the rows and the listing of a read at
// once: parts end in the middle of lines, rows are empty or of blanks, lines end in CR LF, the
// last one with no newline; a line too long for a part has the file read at once.
TEST(ReadFileInParts, ReadsWhatAReadAtOnceReads) {
  std::string rows;
  for (int i = 0; rows.size() < (std::size_t(100) << 10); ++i) {
    rows += "row" + std::to_string(i) + std::string(std::size_t(i % 23), ' ') + "a\tb\r\n";
    if (i % 50 == 0) rows += "\n \t \n";
    if (i % 77 == 0) rows += std::string("x\0y \xff\n", 7);
  }
  const std::string long_line(std::size_t(70) << 10, 'z');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"rows", rows},
      {"no final newline", rows + "last q0"},
      {"last line of blanks", rows + " \t "},
      {"a line too long for a part", rows + long_line + "\n" + rows},
      {"one long line", long_line + " " + long_line},
      {"small", "q0 q1\nq2\n"}};
  JobThreads threads(4, {});
  const TempFolder folder;
  for (const auto& [name, content] : cases) {
    for (const Align align : {Align::right, Align::left}) {
      SCOPED_TRACE(name + (align == Align::left ? ", left aligned" : ""));
      const std::string path = folder.write("rows.txt", content);
      FileData at_once;
      FileData in_parts;
      std::string listed_at_once;
      std::string listed_in_parts;
      {
        CapturedOutput captured;
        out().set_align(align);
        ASSERT_TRUE(read_file(path, at_once));
        listed_at_once = captured.text();
      }
      {
        CapturedOutput captured;
        out().set_align(align);
        ASSERT_TRUE(read_file_in_parts(path, in_parts, threads));
        listed_in_parts = captured.text();
      }
      EXPECT_EQ(in_parts, at_once);
      EXPECT_EQ(listed_in_parts, listed_at_once);
    }
  }
}

class RandomBatchesAsJobs : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(RandomBatchesAsJobs, WriteWhatOneJobWrites) {
  TempFolder folder;
  const std::string metafile = write_batch(folder, GetParam(), 40, 3);
  const std::string summary = (folder.path() / "runs.jsonl").string();
  const std::string summary_setting = "TESSELITE_SUMMARY=" + summary;
  const std::string expect_setting = "TESSELITE_EXPECT=" + (folder.path() / "expected").string();
  expect_as_one_job(
      metafile, summary,
      {{summary_setting, "TESSELITE_MAX_CONFIGURATIONS=300"},
       {summary_setting, "TESSELITE_TRACE=last", "TESSELITE_MAX_CONFIGURATIONS=2000",
        expect_setting},
       {summary_setting, "TESSELITE_TRACE=none", "TESSELITE_MAX_CONFIGURATIONS=20000",
        "TESSELITE_ROWS=2,5-17,30-38"},
       {summary_setting, "TESSELITE_TRACE=none", "TESSELITE_MAX_CONFIGURATIONS=20000",
        "TESSELITE_SHARD=2/3", "TESSELITE_SUMMARY_WORDS=none", expect_setting},
       {summary_setting, "TESSELITE_MAX_CONFIGURATIONS=1000", "TESSELITE_THREADS=3"},
       // Without files to write, the jobs also write the metafile's echo.
       {"TESSELITE_MAX_CONFIGURATIONS=300"},
       {"TESSELITE_TRACE=last", "TESSELITE_MAX_CONFIGURATIONS=2000", "TESSELITE_ROWS=2-20,39-45"}});
}

// Jobs that have no row left take the sets of the rows still running.
TEST_P(RandomBatchesAsJobs, RunTheSetsOfARowSideBySide) {
  TempFolder folder;
  const std::string metafile = write_batch(folder, GetParam() + 1, 3, 14);
  const std::string summary = (folder.path() / "runs.jsonl").string();
  const std::string summary_setting = "TESSELITE_SUMMARY=" + summary;
  const std::string expect_setting = "TESSELITE_EXPECT=" + (folder.path() / "expected").string();
  expect_as_one_job(metafile, summary,
                    {{summary_setting, "TESSELITE_MAX_CONFIGURATIONS=300", expect_setting},
                     {summary_setting, "TESSELITE_TRACE=none", "TESSELITE_MAX_CONFIGURATIONS=5000",
                      "TESSELITE_SUMMARY_WORDS=output"}});
}

// A metafile large enough to be read in parts on the jobs' threads: its rows and its faults
// come out as when it is read at once.
TEST_P(RandomBatchesAsJobs, ReadALargeMetafileInParts) {
  TempFolder folder;
  const std::string rows = read_file(write_batch(folder, GetParam() + 2, 40, 2));
  std::string large = rows;
  while (large.size() < (std::size_t(200) << 10)) large += rows;
  const std::string summary = (folder.path() / "runs.jsonl").string();
  expect_as_one_job(folder.write("large", large), summary,
                    {{"TESSELITE_ROWS=1-40", "TESSELITE_MAX_CONFIGURATIONS=300"}});
  const std::string faulty = folder.write("faulty", large + "too few fields\n");
  const Outcome one = run_batch(faulty, {}, 1, summary);
  EXPECT_NE(one.output.find("illegal number of fields"), std::string::npos);
  const Outcome many = run_batch(faulty, {}, 16, summary);
  EXPECT_EQ(many.status, one.status);
  EXPECT_TRUE(many.output == one.output) << "the outputs differ";
}

INSTANTIATE_TEST_SUITE_P(Jobs, RandomBatchesAsJobs, ::testing::Values(5u, 77u, 2024u), SeedName());

}  // namespace
}  // namespace tesselite
