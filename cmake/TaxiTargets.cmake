# taxi_library(<target> SOURCES ... DEPS ...): a static library for one source folder.
# The include root is the repository, so headers are included as "Engine/Core/GameObject.h".
function(taxi_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# taxi_test(<target> SOURCES ... DEPS ...): a GoogleTest program registered with CTest.
function(taxi_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(env "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;TAXI_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(ARG_ENV)
    list(APPEND env ${ARG_ENV})
  endif()
  gtest_discover_tests(${target} PROPERTIES ENVIRONMENT "${env}" DISCOVERY_TIMEOUT 60)
endfunction()
