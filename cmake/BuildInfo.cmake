# Run at every build: writes the commit code and build date into a source file,
# touching it only when the text changes so that an unchanged build relinks nothing.
# Inputs: SOURCE_DIR, OUTPUT.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=8 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  set(commit "")
endif()
string(TIMESTAMP build_date "%Y-%m-%d")
set(text "// Generated at build time.\n#include \"runtime/build_info.hpp\"\n\nnamespace kw::runtime {\nconst char* const kGitCommitCode = \"${commit}\";\nconst char* const kBuildDateTime = \"${build_date}\";\n}  // namespace kw::runtime\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
