# One switch for the sanitizer and fuzzing builds; every target links kw_sanitizers.
add_library(kw_sanitizers INTERFACE)
if(KW_SANITIZER STREQUAL "address")
  # -Wno-restrict: g++ 12 reports false overlaps in std::string copies once ASan instruments them.
  target_compile_options(kw_sanitizers INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined -Wno-restrict)
  target_link_options(kw_sanitizers INTERFACE -fsanitize=address,undefined)
elseif(KW_SANITIZER STREQUAL "thread")
  target_compile_options(kw_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kw_sanitizers INTERFACE -fsanitize=thread)
elseif(KW_SANITIZER STREQUAL "fuzz")
  # Coverage for libFuzzer in every library, with the address and undefined-behaviour checks.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KW_SANITIZER=fuzz needs clang (CXX=clang++)")
  endif()
  target_compile_options(kw_sanitizers INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
  target_link_options(kw_sanitizers INTERFACE -fsanitize=address,undefined)
elseif(NOT KW_SANITIZER STREQUAL "")
  message(FATAL_ERROR "KW_SANITIZER must be empty, 'address', 'thread' or 'fuzz'")
endif()
