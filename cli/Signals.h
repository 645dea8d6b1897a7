#pragma once
// Ending on Ctrl-C, SIGTERM or SIGHUP without leaving a save's temporary file behind.

namespace mirovant::cli {

// Handles SIGINT, SIGTERM and SIGHUP (each one not ignored at start, as a background job's or
// nohup's are): the temporary file of a save in progress is removed and the process then ends by
// the same signal, so that the shell reports the usual status (130, 143, 129). The old file is
// untouched, as a save replaces it only by its final rename; a file written in place (where a
// rename would make it another file) is finished first, whole.
void removeTemporaryOnSignals();

} // namespace mirovant::cli
