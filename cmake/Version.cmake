# The release's identity for the code: targets that print the version or name the desktop
# entry link quillmere_version and use QUILLMERE_VERSION and QUILLMERE_APP_ID (string
# literals). Only they rebuild when the version changes.
# The application id names the desktop entry, the AppStream file and the window's id.
set(QUILLMERE_APP_ID example.tarnwick.Quillmere)
add_library(quillmere_version INTERFACE)
target_compile_definitions(quillmere_version INTERFACE QUILLMERE_VERSION="${PROJECT_VERSION}"
                                                       QUILLMERE_APP_ID="${QUILLMERE_APP_ID}")
