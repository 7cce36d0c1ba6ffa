#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/output.h"
#include "step/compiled_machine.h"
#include "turing-m/repeats.h"
#include "turing-m/trace.h"

namespace tesselite {

struct Repeat;
class TracePrinter;

// An observer of a run with a single configuration that finds, in constant memory, the
// first time the run is in a configuration it was in before (Brent's method): the
// configuration after the last power of two of steps is kept and every later one compared
// with it. Once one is equal, done() holds and cycle_length() is the length of the cycle.
template <typename Cell>
class CycleWatch : public Observes {
 public:
  // Every configuration is compared, in order, on one thread.
  static constexpr bool SEES__CHILDREN = false;

  CycleWatch(std::size_t tapes_i, const MachineStatus& initial_i) : tapes_(tapes_i) {
    keep_for_comparison(initial_i);
  }

  void taken_up(std::uint64_t, const MachineStatus&, const std::uint32_t*) {}
  void accepted(std::uint64_t, const MachineStatus&) {}
  void dead_end(std::uint64_t, const MachineStatus&, const std::uint32_t*) {}
  void created(std::uint64_t, std::uint32_t, std::uint32_t, const MachineStatus& child_i) {
    ++steps_;
    if (same_configuration<Cell>(child_i, kept(), tapes_)) {
      found_ = true;
      return;
    }
    if (steps_ == power_) {
      keep_for_comparison(child_i);
      power_ *= 2;
      steps_ = 0;
    }
  }
  void expanded(std::uint64_t, std::uint32_t) {}
  void repeated(const Repeat&) {}

  bool done() const { return found_; }
  std::uint64_t cycle_length() const { return steps_; }

 private:
  const MachineStatus& kept() const {
    return *reinterpret_cast<const MachineStatus*>(kept_.data());
  }
  void keep_for_comparison(const MachineStatus& status_i) {
    kept_.resize((status_i.bytes_ + 7) / 8);
    std::memcpy(kept_.data(), &status_i, status_i.bytes_);
  }

  std::size_t tapes_;
  std::vector<std::uint64_t> kept_;
  std::uint64_t power_ = 1;
  std::uint64_t steps_ = 0;
  bool found_ = false;
};

}  // namespace tesselite
