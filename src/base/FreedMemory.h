#pragma once

namespace lectoria {

// Hands the heap's free pages back to the system. The allocator keeps what worker threads freed in
// their own arenas, so after a large job spread over the cores (a long PDF's import) the process
// would go on holding hundreds of megabytes it no longer uses. Any thread; takes a few milliseconds.
void releaseFreedMemory();

} // namespace lectoria
