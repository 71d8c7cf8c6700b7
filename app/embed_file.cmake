# Writes a file's bytes as a C++ array:
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<symbol> -P embed_file.cmake
# The source defines <symbol>[] and <symbol>Size.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Made by the build from ${INPUT}.\n#include <cstddef>\n"
     "extern const unsigned char ${NAME}[] = {\n${bytes}};\n"
     "extern const size_t ${NAME}Size = sizeof ${NAME};\n")
