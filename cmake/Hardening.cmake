# Debian's hardening flags (what `dpkg-buildflags` gives a package with hardening=+all): the
# stack protector, checked string and memory calls, format-string errors, position-independent
# programs and a read-only relocation table bound at start (full RELRO). Every build but the
# sanitizer builds, which bring their own checks and clash with the checked calls.
# _FORTIFY_SOURCE needs the optimizer, so a Debug build goes without it.
option(QUILLMERE_HARDENING "Build with Debian's hardening flags" ON)

if(QUILLMERE_HARDENING AND NOT QUILLMERE_SANITIZE AND NOT QUILLMERE_TSAN)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
