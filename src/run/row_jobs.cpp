#include "run/row_jobs.h"

#include <sys/stat.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// The output of a job whose task `owner_i` names: its blocks handed over whole, or copied
// line by line when standard output is a terminal.
template <typename Owner>
std::unique_ptr<Output> job_output(Owner* owner_i, std::function<void()> wait_for_turn_i) {
  Output::Sink copy = [owner_i](std::string_view text_i) {
    owner_i->jobs->write(owner_i->task, STREAM__OUTPUT, text_i);
  };
  if (standard_output().is_line_buffered()) {
    return std::make_unique<Output>(std::move(copy), true, std::move(wait_for_turn_i));
  }
  Output::Handover hand_over = [owner_i](std::unique_ptr<char[]> full_i, std::size_t size_i) {
    return owner_i->jobs->hand_over(owner_i->task, STREAM__OUTPUT, std::move(full_i), size_i);
  };
  return std::make_unique<Output>(std::move(copy), std::move(hand_over),
                                  std::move(wait_for_turn_i));
}

// What a thread that runs input-words sets of a row keeps from task to task: the output and
// summary writer of the sets in hand.
struct SetJob {
  OrderedJobs* jobs = nullptr;
  std::size_t task = 0;
  Output* row_output = nullptr;
  const std::unique_ptr<Output> output = job_output(this, [this] {
    jobs->wait_for_turn(task);
    row_output->settle();
  });
  SummaryWriter summary;
};

// Runs the `sets_i` input-words sets of the row that the calling thread runs, with
// `row_setup_i`, on `jobs_i` new threads: each set's output and summary lines go to the row's
// in set order.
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
  // The first set follows the definition; every set leaves right alignment in force.
  const Align first_align = row_output.align();
  jobs.run(
      sets_i,
      [&](std::size_t task_i, std::size_t first_i, std::size_t end_i) {
        thread_local SetJob job;
        job.jobs = &jobs;
        job.task = task_i;
        job.row_output = &row_output;
        job.output->set_align(first_i == 0 ? first_align : Align::right);
        const OutputRedirect redirect(*job.output);
        RunSetup setup = row_setup_i;
        setup.share_sets = {};
        if (row_summary != nullptr) {
          if (!job.summary.is_open()) {
            job.summary.open_into(
                [owner = &job](std::string_view text_i) {
                  owner->jobs->write(owner->task, STREAM__SUMMARY, text_i);
                },
                row_summary->words());
          }
          setup.summary = &job.summary;
        }
        run_i(first_i, end_i, setup);
        job.output->flush();
      },
      [] { return !interrupted(); }, INTERRUPTING__SIGNALS);
  row_output.set_align(Align::right);
}

// What a job keeps from row to row: the output and summary writer of the rows in hand, the
// files it has read, the machine it kept, the answers for rows that are not run, which files
// are regular.
struct JobThread {
  OrderedJobs* jobs = nullptr;
  std::size_t task = 0;
  const std::unique_ptr<Output> output = job_output(this, [this] { jobs->wait_for_turn(task); });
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
  // of them can be foretold.
  std::optional<std::uint64_t> foretell_built(std::size_t first_i, std::size_t end_i,
                                              std::uint64_t definition_bytes_limit_i) {
    std::uint64_t built = 0;
    for (std::size_t i = first_i; i < end_i; ++i) {
      const FileRow& row = metafile_data_s[i];
      if (!can_foretell(row)) return std::nullopt;
      if (forecast.would_be_built(row, definition_bytes_limit_i)) ++built;
    }
    return built;
  }
};

// Rows `first_i + 1` to `end_i` run as a job, one after another as on one thread: their
// output and summary lines gathered for their turn, their machines numbered after the
// machines of the rows before them. Those are foretold, so that the next rows can start at
// once; when a row's files cannot be, the rows after wait until these are done.
void run_rows_as_job(OrderedJobs& jobs_io, std::size_t task_i, std::size_t first_i,
                     std::size_t end_i, const RunSetup& setup_i, const RowSelection& rows_i,
                     Align first_align_i, const std::function<void()>& before_rows_i) {
  thread_local JobThread job;
  job.jobs = &jobs_io;
  job.task = task_i;
  job.file_cache.start_round();
  // A signal while a large file is read ends the program there, as with one job: these rows'
  // output goes out after the rows before them, and the later rows' never.
  std::optional<OutputRedirect> redirect;
  set_exit_preparation([&jobs_io, task_i, &redirect] {
    job.output->flush();
    jobs_io.wait_for_turn(task_i);
    jobs_io.stop_others(task_i);
    if (redirect) redirect->release();
  });
  const std::uint64_t limit = setup_i.definition_bytes_limit;
  const std::optional<std::uint64_t> built = job.foretell_built(first_i, end_i, limit);
  const bool foretold = built.has_value();
  // Rows of tasks before this one are foretold here when their jobs have not said yet.
  const std::uint64_t built_before =
      foretold ? jobs_io.publish_counted(task_i, *built,
                                         [limit](std::size_t first_row_i, std::size_t end_row_i) {
                                           return job.foretell_built(first_row_i, end_row_i, limit);
                                         })
               : jobs_io.count_before(task_i);
  machine_counter_s = std::uint32_t(built_before);
  // The first row follows the metafile's echo; every row leaves right alignment in force.
  job.output->set_align(first_i == 0 ? first_align_i : Align::right);
  redirect.emplace(*job.output);
  if (first_i == 0) before_rows_i();
  RunSetup setup = setup_i;
  if (setup_i.summary != nullptr) {
    if (!job.summary.is_open()) {
      job.summary.open_into(
          [owner = &job](std::string_view text_i) {
            owner->jobs->write(owner->task, STREAM__SUMMARY, text_i);
          },
          setup_i.summary->words());
    }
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
  run_row_range(first_i, end_i, setup, rows_i, job.forecast);
  if (!foretold) {
    jobs_io.publish(task_i, machine_counter_s - built_before);
  }
  set_exit_preparation({});
  job.output->flush();
}

}  // namespace

std::unique_ptr<JobThreads> start_row_job_threads(unsigned jobs_i) {
  if (jobs_i <= 1) return nullptr;
  keep_freed_memory();
  return std::make_unique<JobThreads>(jobs_i, INTERRUPTING__SIGNALS);
}

void run_row_range(std::size_t first_i, std::size_t end_i, const RunSetup& setup_i,
                   const RowSelection& rows_i, MachineForecast& forecast_io) {
  for (std::size_t i = first_i; i < end_i && !interrupted(); ++i) {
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
    run_machine(i + 1, row[METAFILE__TAPES], std::string(row[METAFILE__DESCR]),
                std::string(row[METAFILE__STATES]), std::string(row[METAFILE__ALPHABET]),
                std::string(row[METAFILE__TRANSITIONS]), input_words_files, setup_i);
  }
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
  const Align first_align = standard.align();
  jobs.run(
      std::size_t(last_row_i),
      [&](std::size_t task_i, std::size_t first_i, std::size_t end_i) {
        run_rows_as_job(jobs, task_i, first_i, end_i, setup_i, rows_i, first_align, before_rows_i);
      },
      [] { return !interrupted(); }, INTERRUPTING__SIGNALS,
      setup_i.job_threads != nullptr && setup_i.job_threads->size() == jobs_i ? setup_i.job_threads
                                                                              : nullptr);
  // As after the last row run one after another.
  if (last_row_i > 0) standard.set_align(Align::right);
}

}  // namespace tesselite
