// Refusing a run whose files would overwrite one another: an --output or a
// --timeline that is the input, or the two the same file.
#ifndef TAVSTREAM_PATH_CLASH_H
#define TAVSTREAM_PATH_CLASH_H

#include "Options.h"

namespace Tavstream {

// Compares the files themselves, not their names, so that "x.wav",
// "./x.wav", an absolute path and a symbolic or hard link to x.wav all
// clash; an --output "-" is standard output, which clashes when it is
// redirected to the input, and is refused when it is a terminal. Reads and
// writes nothing. Throws BadInput.
void RefuseClashingPaths(const Options& options);

}  // namespace Tavstream

#endif  // TAVSTREAM_PATH_CLASH_H
