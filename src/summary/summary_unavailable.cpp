#include "common/check.h"
#include "summary/summary.h"

// A build without the JSON library: no summary file can be opened, so none is written.
namespace tesselite {

SummaryWriter::~SummaryWriter() = default;

bool SummaryWriter::open(const std::string&, std::string& reason_o) {
  reason_o = "this program was built without the JSON library (nlohmann-json3-dev)";
  return false;
}

void SummaryWriter::write(const RunSummary&) {
  TM_ASSERT(!"a summary that could not be opened is never written");
}
void SummaryWriter::write(const InvalidInputWords&) {
  TM_ASSERT(!"a summary that could not be opened is never written");
}
void SummaryWriter::write(const RowFailure&) {
  TM_ASSERT(!"a summary that could not be opened is never written");
}
void SummaryWriter::write_line(const std::string&) {}

}  // namespace tesselite
