#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "jobs/job_threads.h"
#include "run/row_precheck.h"
#include "run/run.h"
#include "settings/row_selection.h"

namespace tesselite {

// Runs the rows from 1 to `last_row_i` of the metafile that `rows_i` selects on `jobs_i`
// threads, as run_metafile_rows does on one: every row's output, and its summary lines, in
// row order, each row's written as soon as the rows before it are done; every machine with
// the serial number it has when the rows run one after another. What `before_rows_i` writes
// comes first: the job that runs the first rows writes it while the others run theirs. After
// a signal no further row starts, and every row in progress up to the first that did not
// start ends with its reports (a later one's text is not written, as one thread would not
// have run it). A row that
// ends the program (a signal while it is read or built, a failed write, memory exhausted
// outside its runs) ends it as on one thread, once every job has stopped: after the rows
// before it and its own text so far.
void run_rows_as_jobs(const RunSetup& setup_i, const RowSelection& rows_i, std::uint64_t last_row_i,
                      unsigned jobs_i, const std::function<void()>& before_rows_i);

// The threads for `jobs_i` jobs of rows, started now so that they are up when the rows
// come; none for one job.
std::unique_ptr<JobThreads> start_row_job_threads(unsigned jobs_i);

// Runs the rows from `first_i + 1` to `end_i` of the metafile that `rows_i` selects, one
// after another; a row that is not run still takes a machine serial number when
// `forecast_io` says it would build its machine. After a signal no further row starts, nor
// once `go_on_i`, when given, says false: false when a row did not start for it.
bool run_row_range(std::size_t first_i, std::size_t end_i, const RunSetup& setup_i,
                   const RowSelection& rows_i, MachineForecast& forecast_io,
                   const std::function<bool()>& go_on_i = {});

}  // namespace tesselite
