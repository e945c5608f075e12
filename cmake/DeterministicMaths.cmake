# One simulation on every platform: float maths that gives the same bits everywhere.
#
# TAXI_DETERMINISTIC_MATH_FLAGS are compile options for every translation unit of the game and of
# any library built from source for it (Bullet included), whatever the compiler: no contraction
# into fused multiply-adds, and the float functions that Engine/Maths answers are not treated as
# compiler built-ins (no folding with the compiler's own correctly rounded values, no rewriting
# powf(x, 2) as x * x). `cmake -P cmake/DeterministicMaths.cmake` prints them on one line for
# build scripts outside CMake.
#
# taxi_link_deterministic_maths() links Engine_Maths whole into every executable defined so far,
# and exports its names, so its sinf, cosf, sincosf, powf, ... take the place of the C library's
# for all callers, shared libraries included. Only this function links Engine_Maths: code that
# calls Engine::Maths directly needs no link of its own (a plain link beside the whole one is an
# error in CMake).
set(TAXI_DETERMINISTIC_MATH_FUNCTIONS
  sinf cosf sincosf tanf asinf acosf atanf atan2f expf exp2f logf log2f log10f powf cbrtf hypotf)
set(TAXI_DETERMINISTIC_MATH_FLAGS -ffp-contract=off)
foreach(fn IN LISTS TAXI_DETERMINISTIC_MATH_FUNCTIONS)
  list(APPEND TAXI_DETERMINISTIC_MATH_FLAGS -fno-builtin-${fn})
endforeach()

if(CMAKE_SCRIPT_MODE_FILE)
  list(JOIN TAXI_DETERMINISTIC_MATH_FLAGS " " line)
  message("${line}")
  return()
endif()

# CMake knows whole-archive linking for the desktop platforms only; the WebAssembly linker takes
# the same options.
if(NOT CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED)
  set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
  set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
endif()

function(taxi_collect_executables dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    taxi_collect_executables(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(taxi_link_deterministic_maths)
  taxi_collect_executables(${CMAKE_SOURCE_DIR} executables)
  foreach(t IN LISTS executables)
    # A property append works whichever target_link_libraries signature the target uses.
    set_property(TARGET ${t} APPEND PROPERTY LINK_LIBRARIES "$<LINK_LIBRARY:WHOLE_ARCHIVE,Engine_Maths>")
    if(NOT EMSCRIPTEN)
      # Exported even where no linked library asks for them, so libraries loaded later bind too.
      foreach(fn IN LISTS TAXI_DETERMINISTIC_MATH_FUNCTIONS)
        set_property(TARGET ${t} APPEND PROPERTY LINK_OPTIONS "LINKER:--export-dynamic-symbol=${fn}")
      endforeach()
    endif()
  endforeach()
endfunction()
