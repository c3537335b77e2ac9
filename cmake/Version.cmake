# The release's identity for the code: QUILLMERE_VERSION and QUILLMERE_APP_ID (string
# literals), given only to the sources that print the version or name the desktop entry, so
# that a new version rebuilds those files and nothing else.
#   quillmere_version_sources(file.cpp...)   from the folder whose targets compile them
# The application id names the desktop entry, the AppStream file and the window's id.
set(QUILLMERE_APP_ID example.tarnwick.Quillmere)
function(quillmere_version_sources)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS
               QUILLMERE_VERSION="${PROJECT_VERSION}" QUILLMERE_APP_ID="${QUILLMERE_APP_ID}")
endfunction()
