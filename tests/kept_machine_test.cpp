// Rows that name the same files write, with the file cache and the machine kept from row to
// row, byte for byte what they write when every file is read and every machine built anew:
// random machines, each named by runs of rows, some rows of a missing description, of a
// wrong number of tapes or with several input-words sets, some rows left out.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "random_machines.h"
#include "run/metafile.h"
#include "run/row_jobs.h"
#include "run/row_precheck.h"
#include "run/run.h"
#include "temp_folder.h"

namespace tesselite {
namespace {

// A metafile in `folder_i` whose rows name the files of a few random machines, in runs of
// rows of the same machine; returns its path.
std::string write_repeating_batch(const TempFolder& folder_i, std::uint32_t seed_i) {
  Generator generator(seed_i);
  std::mt19937 random(seed_i);
  const auto between = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<std::string> rows;
  std::vector<std::uint32_t> tapes;
  for (int k = 1; k <= 4; ++k) {
    const MachineDefinition m = generator.machine();
    const std::string name = "m" + std::to_string(k);
    std::string row =
        folder_i.write(name + ".dsc", "Machine " + name + "\n") + " %T " +
        folder_i.write(name + ".sta",
                       lines_of({m.initial_states, m.halting_states, m.internal_states})) +
        " " +
        folder_i.write(name + ".abt",
                       lines_of({m.empty_symbols, m.internal_symbols, m.input_symbols})) +
        " " + folder_i.write(name + ".rul", transitions_file(m));
    for (int s = 1; s <= 2; ++s) {
      std::string text;
      for (const FileRow& word : generator.input_words(m)) text += joined(word.strings()) + "\n";
      row += " " + folder_i.write(name + "." + std::to_string(s) + ".in", text);
    }
    rows.push_back(row);
    tapes.push_back(m.tapes);
  }
  std::string metafile;
  for (int run = 0; run < 12; ++run) {
    const std::size_t k = std::size_t(between(0, 3));
    std::string row = rows[k];
    // A wrong number of tapes, or a missing description.
    const int variant = between(1, 10);
    row.replace(row.find("%T"), 2, std::to_string(tapes[k] + (variant == 1 ? 1 : 0)));
    if (variant == 2) row.replace(0, row.find(' '), folder_i.path().string() + "/missing.dsc");
    // One input-words set, or both.
    if (between(0, 1) == 0) row.erase(row.rfind(' '));
    for (int copies = between(1, 5); copies > 0; --copies) metafile += row + "\n";
  }
  return folder_i.write("metafile", metafile);
}

// The output of the metafile's rows that `rows_i` selects, after read_metafile.
std::string output_of_rows(const RunSetup& setup_i, const RowSelection& rows_i) {
  machine_counter_s = 0;
  MachineForecast forecast;
  CapturedOutput captured;
  run_row_range(0, metafile_data_s.size(), setup_i, rows_i, forecast);
  return captured.text();
}

class RepeatedRows : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(RepeatedRows, WriteWhatRowsOfTheirOwnWrite) {
  TempFolder folder;
  const std::string metafile = write_repeating_batch(folder, GetParam());
  // Files as fresh as the clock's tick are read again rather than kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (const RowSelection& rows : {RowSelection{}, RowSelection{{{3, 9}, {14, 40}}, 1, 1}}) {
    SCOPED_TRACE(rows.text());
    {
      CapturedOutput echo;
      ASSERT_TRUE(read_metafile(metafile, rows));
    }
    RunSetup setup;
    setup.run.configuration_limit_ = 500;
    const std::string anew = output_of_rows(setup, rows);
    ASSERT_NE(anew.find("Result : Input word(s) "), std::string::npos);
    FileCache cache;
    KeptMachine kept;
    setup.file_cache = &cache;
    setup.kept_machine = &kept;
    const std::string kept_output = output_of_rows(setup, rows);
    EXPECT_TRUE(kept_output == anew) << "the outputs differ";
    // The files were kept, and so was a machine.
    EXPECT_NE(kept.machine, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(KeptMachine, RepeatedRows, ::testing::Values(3u, 41u, 2026u), SeedName());

// Every machine built takes the next number, one whose definition fails its checks too: a
// kept machine and one built anew are numbered alike after it.
TEST(MachineNumbers, AnInvalidDefinitionTakesANumberToo) {
  TempFolder folder;
  const std::string files = folder.write("m.dsc", "M\n") + " 1 " +
                            folder.write("m.sta", "q0\nqf\nq1\n") + " " +
                            folder.write("m.abt", "B\n\na\n") + " ";
  const std::string good = folder.write("good.rul", "q0 a qf a N\n");
  const std::string bad = folder.write("bad.rul", "q0 a qx a N\n");
  const std::string words = " " + folder.write("m.in", "a\n");
  const std::string metafile =
      folder.write("metafile", files + bad + words + "\n" + files + good + words + "\n" + files +
                                   good + words + "\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    CapturedOutput echo;
    ASSERT_TRUE(read_metafile(metafile, RowSelection{}));
  }
  RunSetup setup;
  FileCache cache;
  KeptMachine kept;
  for (const bool keeps : {false, true}) {
    setup.file_cache = keeps ? &cache : nullptr;
    setup.kept_machine = keeps ? &kept : nullptr;
    const std::string text = output_of_rows(setup, RowSelection{});
    EXPECT_NE(text.find("--- < DTM #2, Input #1 >  Result : Input word(s) ACCEPTED ---"),
              std::string::npos);
    EXPECT_NE(text.find("--- < DTM #3, Input #1 >  Result : Input word(s) ACCEPTED ---"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace tesselite
