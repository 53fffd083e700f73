#pragma once
// Descriptors 0, 1 and 2 open before any file is: a program started with one of them closed
// (`twolayer >&-`) would otherwise hand that number to the first file it opens, and the console
// lines written to "standard output" would land inside the records of a result file.

namespace twolayer {

// Opens /dev/null on each of descriptors 0 to 2 that is closed. Returns false when that is not
// possible (the caller ends the program: it cannot tell its console from its files).
bool open_standard_descriptors();

}  // namespace twolayer
