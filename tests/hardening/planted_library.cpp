// A library someone put where the archiver looks for its plugins: being loaded
// is enough to run it. It appends a line to the file named by
// PLANTED_LIBRARY_MARKER, so a test sees that it was loaded.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void recordLoad()
{
    const char *marker = std::getenv("PLANTED_LIBRARY_MARKER");
    if (!marker)
        return;
    if (FILE *file = std::fopen(marker, "a")) {
        std::fputs("a planted library was loaded\n", file);
        std::fclose(file);
    }
}

} // namespace
