# Compiler warnings and sanitizers for every target of ours, in one interface target that each
# layer links. QUILLMERE_WERROR turns warnings into errors (CI sets it).
option(QUILLMERE_WERROR "Treat compiler warnings as errors" OFF)

add_library(quillmere_warnings INTERFACE)
target_compile_options(quillmere_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(QUILLMERE_WERROR)
  target_compile_options(quillmere_warnings INTERFACE -Werror)
endif()

if(QUILLMERE_SANITIZE AND QUILLMERE_TSAN)
  message(FATAL_ERROR "QUILLMERE_SANITIZE and QUILLMERE_TSAN exclude each other: use two builds")
endif()
if(QUILLMERE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
# The thread sanitizer, for the parts that run threads (`make check-threads`).
if(QUILLMERE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
