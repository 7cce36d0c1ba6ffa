#include "run/run.h"

namespace tesselite {

void run_machine(std::size_t, std::string_view, const std::string&, const std::string&,
                 const std::string&, const std::string&, const std::vector<std::string>&) {}

}  // namespace tesselite
