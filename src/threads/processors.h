#pragma once

namespace tesselite {

// Lets the calling thread run on every processor that the program's main thread may use: a
// new thread keeps to the processors of the thread that started it, which may keep to one.
void run_on_every_processor();

}  // namespace tesselite
