# Settings of the web build (emscripten): its libraries, the compile flags every target shares,
# and the folders it leaves out (the desktop's tools and extra programs).
include(${CMAKE_CURRENT_LIST_DIR}/WebDependencies.cmake)
# C++ exceptions are on (emscripten turns catching off by default); no threads.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Folders of the desktop's tools, extra programs and benchmarks (Tests/ has its browser tests only).
set(TAXI_WEB_SKIPPED_FOLDERS "^(App/taxi-|Tools/|Bench$)")
