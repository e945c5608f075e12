# taxi_library(<target> SOURCES ... DEPS ...): a static library for one source folder.
# The include root is the repository, so headers are included as "Engine/Core/GameObject.h".
# The libraries of the layered folders link only down: Engine_* links Engine_*; Framework_* adds
# Engine_*; Common_* adds Framework_*; the game's (Game_*, Skin_*, Title_*, Boot_*) add Common_*.
function(taxi_layer_of name out)
  set(rank "")
  if(name MATCHES "^Engine_")
    set(rank 0)
  elseif(name MATCHES "^Framework_")
    set(rank 1)
  elseif(name MATCHES "^Common_")
    set(rank 2)
  elseif(name MATCHES "^(Game|Skin|Title|Boot)_")
    set(rank 3)
  endif()
  set(${out} "${rank}" PARENT_SCOPE)
endfunction()

function(taxi_check_layers target)
  taxi_layer_of(${target} own)
  if(own STREQUAL "")
    return()
  endif()
  foreach(dep IN LISTS ARGN)
    taxi_layer_of(${dep} theirs)
    if(NOT theirs STREQUAL "" AND theirs GREATER own)
      message(FATAL_ERROR "${target} may not link ${dep}: libraries link only down a layer "
                          "(Engine, Framework, Common, the game)")
    endif()
  endforeach()
endfunction()

function(taxi_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  taxi_check_layers(${target} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# taxi_test(<target> SOURCES ... DEPS ...): a GoogleTest program registered with CTest. Every test
# program runs on SDL's offscreen video and dummy audio drivers (Tests/Support/HeadlessDrivers.cpp:
# a list given to gtest_discover_tests' ENVIRONMENT keeps only its first variable).
function(taxi_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/Tests/Support/HeadlessDrivers.cpp)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
