#include "run/row_jobs.h"

#include <sys/stat.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/check.h"
#include "common/output.h"
#include "interrupt/interrupt.h"
#include "jobs/ordered_jobs.h"
#include "run/metafile.h"
#include "run/row_precheck.h"

namespace tesselite {

namespace {

// The streams of a row's text, in the order of OrderedJobs' destinations.
constexpr std::size_t STREAM__OUTPUT = 0;
constexpr std::size_t STREAM__SUMMARY = 1;

// Left to the thread that the program's main flow runs on, which is the one that stops
// between rows.
const std::vector<int> INTERRUPTING__SIGNALS = {SIGINT, SIGTERM, SIGHUP};

// Each job's heap keeps up to this much freed memory rather than giving it back: the next
// rows would fault it in again, and every give-back stops the other threads for a moment. A
// heap takes the setting in force when it is made.
void keep_freed_memory() {
#if defined(__GLIBC__)
  // NOLINTNEXTLINE(concurrency-mt-unsafe): called before the jobs' threads start.
  mallopt(M_TOP_PAD, 64 << 20);
#endif
}

// The task that a thread runs now, for which its outputs write: set for the task's length
// only, as the jobs live on the stack of the batch's caller.
struct TaskInHand {
  OrderedJobs* jobs = nullptr;
  std::size_t task = 0;

  void write(std::size_t stream_i, std::string_view text_i) const {
    TM_ASSERT(jobs != nullptr && "a job writes only during a task");
    jobs->write(task, stream_i, text_i);
  }
};

// Makes `in_hand_io` the task `task_i` of `jobs_i` while it lives.
class TaskScope {
 public:
  TaskScope(TaskInHand& in_hand_io, OrderedJobs& jobs_i, std::size_t task_i)
      : in_hand_(in_hand_io) {
    in_hand_ = {&jobs_i, task_i};
  }
  ~TaskScope() { in_hand_ = {}; }
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

 private:
  TaskInHand& in_hand_;
};

// What each thread of a batch keeps from task to task, made as the thread takes part and
// owned by the batch: a thread-local object to destroy would need memory when it is made,
// which may be out then, and the system ends the program when it is.
template <typename State>
class ThreadStates {
 public:
  ThreadStates() : serial_(next_serial_.fetch_add(1, std::memory_order_relaxed) + 1) {}
  ThreadStates(const ThreadStates&) = delete;
  ThreadStates& operator=(const ThreadStates&) = delete;

  // The calling thread's, made at its first call. Throws std::bad_alloc.
  State& of_this_thread() {
    if (mine_.serial != serial_) {
      auto state = std::make_unique<State>();
      const MutexLock lock(mutex_);
      states_.push_back(std::move(state));
      mine_ = {serial_, states_.back().get()};
    }
    return *mine_.state;
  }

 private:
  // The calling thread's state, and the batch it is of: by a number that no other batch has,
  // as a batch may stand where another stood.
  struct Mine {
    std::uint64_t serial = 0;
    State* state = nullptr;
  };
  static inline std::atomic<std::uint64_t> next_serial_{0};
  static inline thread_local Mine mine_;

  const std::uint64_t serial_;
  Mutex mutex_;
  std::vector<std::unique_ptr<State>> states_ GUARDED_BY(mutex_);
};

// The output of a job whose task `in_hand_i` names: its blocks handed over whole, or copied
// line by line when standard output is a terminal.
std::unique_ptr<Output> job_output(const TaskInHand* in_hand_i) {
  Output::Sink copy = [in_hand_i](std::string_view text_i) {
    in_hand_i->write(STREAM__OUTPUT, text_i);
  };
  if (standard_output().is_line_buffered()) {
    return std::make_unique<Output>(std::move(copy), true, std::function<void()>());
  }
  Output::Handover hand_over = [in_hand_i](std::unique_ptr<char[]> full_i, std::size_t size_i) {
    TM_ASSERT(in_hand_i->jobs != nullptr && "a job writes only during a task");
    return in_hand_i->jobs->hand_over(in_hand_i->task, STREAM__OUTPUT, std::move(full_i), size_i);
  };
  return std::make_unique<Output>(std::move(copy), std::move(hand_over), std::function<void()>());
}

// Opens `summary_io` of a job once, writing into the summary stream of the task in hand.
void open_job_summary(SummaryWriter& summary_io, const TaskInHand& in_hand_i,
                      SummaryWords words_i) {
  if (summary_io.is_open()) return;
  summary_io.open_into(
      [&in_hand_i](std::string_view text_i) { in_hand_i.write(STREAM__SUMMARY, text_i); }, words_i);
}

// How a job's task ended, when not as planned: the signal came before it started all its
// items, which on one thread would have been the last to write, or the program must end
// there. Either way no later task's text is written.
struct JobEnding {
  enum Kind { none, stopped, interrupted, write_failed, out_of_memory };
  Kind kind = none;
  // Of a failed write.
  std::string destination;
  int error = 0;
};

// Runs `work_i` as a job's task, which a signal, a failed write or exhausted memory ends
// there; `work_i` says whether it started every item. `output_i`, the job's, is flushed
// however the task ends, so that what it wrote goes out in its place.
template <typename Work>
JobEnding run_as_job(Output& output_i, Work&& work_i) {
  const InterruptEndsJob interrupt_ends_job;
  const FailedWriteScope failed_write_ends_job(FailedWriteEnds::job);
  try {
    bool started_all = false;
    try {
      started_all = work_i();
    } catch (...) {
      output_i.flush();
      throw;
    }
    output_i.flush();
    if (!started_all && interrupted()) return {JobEnding::stopped, {}, 0};
    return {};
  } catch (const JobInterrupted&) {
    return {JobEnding::interrupted, {}, 0};
  } catch (const JobWriteFailed& failure_i) {
    return {JobEnding::write_failed, failure_i.destination, failure_i.error};
  } catch (const std::bad_alloc&) {
    return {JobEnding::out_of_memory, {}, 0};
  }
}

// Ends what the calling thread does as the program on one thread would have ended at
// `ending_i`: on the main thread the program, on the thread of a job its job. A task that
// the signal stopped ends nothing more.
void end_as(const JobEnding& ending_i) {
  switch (ending_i.kind) {
    case JobEnding::none:
    case JobEnding::stopped:
      return;
    case JobEnding::interrupted:
      end_after_interrupt();
    case JobEnding::write_failed:
      fail_on_write_error(ending_i.destination, ending_i.error);
    case JobEnding::out_of_memory:
      throw std::bad_alloc();
  }
}

// The endings of a batch's tasks, by task.
struct BatchEndings {
  explicit BatchEndings(std::size_t items_i) : by_task(items_i) {}
  // No more tasks than items; each task writes its own.
  std::vector<JobEnding> by_task;

  // Ends the calling thread's work as the task that ended the batch, if one did.
  void end_as_first(const std::optional<std::size_t>& ended_by_i) const {
    if (ended_by_i) end_as(by_task[*ended_by_i]);
  }
};

// What a thread that runs input-words sets of a row keeps from task to task: the output and
// summary writer of the sets in hand.
struct SetJob {
  TaskInHand in_hand;
  const std::unique_ptr<Output> output = job_output(&in_hand);
  SummaryWriter summary;
};

// Runs the `sets_i` input-words sets of the row that the calling thread runs, with
// `row_setup_i`, on `jobs_i` new threads: each set's output and summary lines go to the row's
// in set order. A set that ends the program ends the row there, as on one thread.
void run_sets_as_jobs(unsigned jobs_i, std::size_t sets_i, const SetRange& run_i,
                      const RunSetup& row_setup_i) {
  Output& row_output = out();
  SummaryWriter* const row_summary = row_setup_i.summary;
  std::vector<OrderedJobs::Destination> destinations = {
      [&row_output](std::string_view text_i) { row_output << text_i; }};
  if (row_summary != nullptr) {
    destinations.push_back(
        [row_summary](std::string_view text_i) { row_summary->write_lines(text_i); });
  }
  OrderedJobs jobs(jobs_i, std::move(destinations), OrderedJobs::WAITING__BYTES, Output::CAPACITY);
  BatchEndings endings(sets_i);
  ThreadStates<SetJob> set_jobs;
  const std::uint64_t row = current_row();
  // The first set follows the definition; every set leaves right alignment in force.
  const Align first_align = row_output.align();
  const std::optional<std::size_t> ended_by = jobs.run(
      sets_i,
      [&](std::size_t task_i, std::size_t first_i, std::size_t end_i) {
        SetJob& job = set_jobs.of_this_thread();
        const TaskScope in_hand(job.in_hand, jobs, task_i);
        JobEnding& ending = endings.by_task[task_i];
        ending = run_as_job(*job.output, [&] {
          note_current_row(row);
          job.output->set_align(first_i == 0 ? first_align : Align::right);
          const OutputRedirect redirect(*job.output);
          RunSetup setup = row_setup_i;
          setup.share_sets = {};
          if (row_summary != nullptr) {
            open_job_summary(job.summary, job.in_hand, row_summary->words());
            setup.summary = &job.summary;
          }
          for (std::size_t s = first_i; s < end_i; ++s) {
            // After a signal no further set starts.
            if (interrupted()) return false;
            run_i(s, s + 1, setup);
          }
          return true;
        });
        return ending.kind == JobEnding::none;
      },
      [] { return !interrupted(); }, INTERRUPTING__SIGNALS, nullptr,
      [&set_jobs] { set_jobs.of_this_thread(); });
  endings.end_as_first(ended_by);
  row_output.set_align(Align::right);
}

// What a job keeps from row to row: the output and summary writer of the rows in hand, the
// files it has read, the machine it kept, the answers for rows that are not run, which files
// are regular.
struct JobThread {
  TaskInHand in_hand;
  const std::unique_ptr<Output> output = job_output(&in_hand);
  SummaryWriter summary;
  // Checked once for the rows of a task, which run side by side with the other jobs' rows.
  FileCache file_cache{true};
  KeptMachine kept_machine;
  MachineForecast forecast;
  std::unordered_map<std::string, bool> regular_;

  // Whether every file that decides whether the row's machine is built is a regular file,
  // or missing: then reading it to foretell does what reading it to load does. A pipe or a
  // device could give other data, or none, the second time.
  bool can_foretell(const FileRow& row_i) {
    // The description decides nothing; the number of tapes is no file.
    for (std::size_t j = METAFILE__STATES; j < row_i.size(); ++j) {
      const auto [entry, added] = regular_.try_emplace(std::string(row_i[j]), true);
      if (added) {
        struct stat identity {};
        entry->second = ::stat(entry->first.c_str(), &identity) != 0 || S_ISREG(identity.st_mode);
      }
      if (!entry->second) return false;
    }
    return true;
  }

  // How many of the rows from `first_i + 1` to `end_i` would build their machines, when all
  // of them can be foretold: not when memory does not suffice to, as one job never foretells.
  std::optional<std::uint64_t> foretell_built(std::size_t first_i, std::size_t end_i,
                                              std::uint64_t definition_bytes_limit_i) {
    std::uint64_t built = 0;
    try {
      for (std::size_t i = first_i; i < end_i; ++i) {
        const FileRow& row = metafile_data_s[i];
        if (!can_foretell(row)) return std::nullopt;
        if (forecast.would_be_built(row, definition_bytes_limit_i)) ++built;
      }
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
    return built;
  }
};

// Rows `first_i + 1` to `end_i` run as a job, one after another as on one thread: their
// output and summary lines gathered for their turn, their machines numbered after the
// machines of the rows before them. Those are foretold, so that the next rows can start at
// once; when a row's files cannot be, the rows after wait until these are done. False when
// not every row started.
bool run_rows_as_job(JobThread& job, OrderedJobs& jobs_io, std::size_t task_i, std::size_t first_i,
                     std::size_t end_i, const RunSetup& setup_i, const RowSelection& rows_i,
                     Align first_align_i, const std::function<void()>& before_rows_i) {
  job.file_cache.start_round();
  const std::uint64_t limit = setup_i.definition_bytes_limit;
  const std::optional<std::uint64_t> built = job.foretell_built(first_i, end_i, limit);
  const bool foretold = built.has_value();
  // Rows of tasks before this one are foretold here when their jobs have not said yet.
  const std::uint64_t built_before =
      foretold
          ? jobs_io.publish_counted(task_i, *built,
                                    [&job, limit](std::size_t first_row_i, std::size_t end_row_i) {
                                      return job.foretell_built(first_row_i, end_row_i, limit);
                                    })
          : jobs_io.count_before(task_i);
  machine_counter_s = std::uint32_t(built_before);
  // The first row follows the metafile's echo; every row leaves right alignment in force.
  job.output->set_align(first_i == 0 ? first_align_i : Align::right);
  const OutputRedirect redirect(*job.output);
  if (first_i == 0) before_rows_i();
  RunSetup setup = setup_i;
  if (setup_i.summary != nullptr) {
    open_job_summary(job.summary, job.in_hand, setup_i.summary->words());
    setup.summary = &job.summary;
  }
  setup.file_cache = &job.file_cache;
  setup.kept_machine = &job.kept_machine;
  setup.share_sets = [&jobs_io, &setup](std::size_t sets_i, const SetRange& run_i) {
    // As many threads as the jobs that have no row to run, and this one.
    const unsigned idle = jobs_io.idle_jobs();
    if (idle == 0) return false;
    run_sets_as_jobs(unsigned(std::min<std::size_t>(idle + 1, sets_i)), sets_i, run_i, setup);
    return true;
  };
  // Rows that follow a task that ended the batch are for nothing.
  const bool started_all = run_row_range(first_i, end_i, setup, rows_i, job.forecast,
                                         [&jobs_io, task_i] { return jobs_io.is_written(task_i); });
  if (!foretold) {
    jobs_io.publish(task_i, machine_counter_s - built_before);
  }
  return started_all;
}

}  // namespace

std::unique_ptr<JobThreads> start_row_job_threads(unsigned jobs_i) {
  if (jobs_i <= 1) return nullptr;
  keep_freed_memory();
  return std::make_unique<JobThreads>(jobs_i, INTERRUPTING__SIGNALS);
}

namespace {

// The rows of one run of rows between two checks of the files the cache keeps.
constexpr std::size_t ROWS__PER_CACHE_ROUND = 256;

}  // namespace

bool run_row_range(std::size_t first_i, std::size_t end_i, const RunSetup& setup_i,
                   const RowSelection& rows_i, MachineForecast& forecast_io,
                   const std::function<bool()>& go_on_i) {
  for (std::size_t i = first_i; i < end_i; ++i) {
    if (interrupted() || (go_on_i && !go_on_i())) return false;
    // The kept files are checked once for a few hundred rows, as a job checks them once a
    // task: a stat a file and row cost as much as the rest of a small row.
    if (setup_i.file_cache != nullptr && (i - first_i) % ROWS__PER_CACHE_ROUND == 0) {
      setup_i.file_cache->start_round();
    }
    const FileRow& row = metafile_data_s[i];
    if (!rows_i.selects(i + 1)) {
      if (forecast_io.would_be_built(row, setup_i.definition_bytes_limit)) {
        ++machine_counter_s;
      }
      // Every row leaves right alignment in force, ending with a message line or the
      // statistics table; the next row's listings pad as they would after it.
      out().set_align(Align::right);
      continue;
    }
    const std::vector<std::string> input_words_files(row.begin() + METAFILE__FIRST_INPUT_WORDS,
                                                     row.end());
    note_current_row(i + 1);
    run_machine(i + 1, row[METAFILE__TAPES], std::string(row[METAFILE__DESCR]),
                std::string(row[METAFILE__STATES]), std::string(row[METAFILE__ALPHABET]),
                std::string(row[METAFILE__TRANSITIONS]), input_words_files, setup_i);
    if (interrupted()) note_interrupted_row();
    note_current_row(0);
  }
  return true;
}

void run_rows_as_jobs(const RunSetup& setup_i, const RowSelection& rows_i, std::uint64_t last_row_i,
                      unsigned jobs_i, const std::function<void()>& before_rows_i) {
  Output& standard = standard_output();
  std::vector<OrderedJobs::Destination> destinations = {
      [&standard](std::string_view text_i) { standard.write_through(text_i); }};
  if (setup_i.summary != nullptr) {
    SummaryWriter& summary = *setup_i.summary;
    destinations.push_back([&summary](std::string_view text_i) { summary.write_lines(text_i); });
  }
  OrderedJobs jobs(jobs_i, std::move(destinations), OrderedJobs::WAITING__BYTES, Output::CAPACITY);
  BatchEndings endings{std::size_t(last_row_i)};
  ThreadStates<JobThread> job_threads;
  const Align first_align = standard.align();
  const std::optional<std::size_t> ended_by = jobs.run(
      std::size_t(last_row_i),
      [&](std::size_t task_i, std::size_t first_i, std::size_t end_i) {
        JobThread& job = job_threads.of_this_thread();
        const TaskScope in_hand(job.in_hand, jobs, task_i);
        JobEnding& ending = endings.by_task[task_i];
        ending = run_as_job(*job.output, [&] {
          // Before its rows the task stands where they begin, or the first task where the
          // listing before the rows is.
          note_current_row(first_i == 0 ? 0 : first_i + 1);
          return run_rows_as_job(job, jobs, task_i, first_i, end_i, setup_i, rows_i, first_align,
                                 before_rows_i);
        });
        return ending.kind == JobEnding::none;
      },
      [] { return !interrupted(); }, INTERRUPTING__SIGNALS, setup_i.job_threads,
      [&job_threads] { job_threads.of_this_thread(); });
  // As after the last row run one after another.
  if (last_row_i > 0) standard.set_align(Align::right);
  // The program ends here as it would have on one thread, every job's thread idle.
  endings.end_as_first(ended_by);
}

}  // namespace tesselite
