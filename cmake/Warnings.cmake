# Warnings apply to our own targets only, never to third-party headers.
add_library(kw_warnings INTERFACE)
target_compile_options(kw_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(KW_WERROR)
  target_compile_options(kw_warnings INTERFACE -Werror)
endif()
