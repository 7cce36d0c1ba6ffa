# Writes the README that is installed: the README of the sources without its sections on
# the source tree (its layout and the fuzzing, to its end), and every folder of the sources
# that it still names marked as being there, since the installed tree holds only the
# examples and the pictures beside it.
# Usage: cmake -DSOURCE=README.md -DTARGET=FILE -P installed_readme.cmake
file(READ "${SOURCE}" text)
string(FIND "${text}" "\n## Source layout\n" sources_part)
if(sources_part GREATER -1)
  string(SUBSTRING "${text}" 0 ${sources_part} text)
endif()
string(REGEX REPLACE "`((bench|tests|docs|src|\\.ci)/[^`]*)`" "`\\1` (in the source tree)" text
                     "${text}")
string(APPEND text "\n## The sources\n\n"
                   "The layout of the source tree, its tests, benchmarks and fuzzing are in the "
                   "README.md of the sources, from which this installed copy was made.\n")
file(WRITE "${TARGET}" "${text}")
