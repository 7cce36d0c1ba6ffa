#pragma once

#include "common/types.h"

namespace tesselite {

// Whether run_machine would build the machine of this metafile row, its files loading and
// passing their shape checks: found without listing the files or building anything, for a
// row that is not run but whose machine takes a serial number all the same. It follows the
// checks of Run's loaders, which must change with it.
bool machine_would_be_built(const FileRow& metafile_row_i);

}  // namespace tesselite
