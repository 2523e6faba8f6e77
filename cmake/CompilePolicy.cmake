# One target carries the language level and the warning set for every target of the project.
add_library(zentyl_policy INTERFACE)
target_compile_features(zentyl_policy INTERFACE cxx_std_20)
if(MSVC)
  # Sources and message texts are UTF-8; the standard, not the compiler's leniency.
  target_compile_options(zentyl_policy INTERFACE /W4 /utf-8 /permissive- /Zc:__cplusplus)
else()
  target_compile_options(zentyl_policy INTERFACE -Wall -Wextra -Wpedantic -Wold-style-cast
                                                 -Wnon-virtual-dtor -Woverloaded-virtual)
endif()
if(WIN32)
  # The Win32 API in its Unicode form, without the min/max macros that break std::min.
  target_compile_definitions(zentyl_policy INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                     _WIN32_WINNT=0x0601)
endif()
target_include_directories(zentyl_policy INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})

# Targets that use Qt add: no implicit conversion of char strings to QString (the code says
# which encoding), no narrowing conversions between signal and slot arguments, and none of the
# API Qt deprecated up to 6.4, the oldest release we build with (Qt before 6.5 reads the older
# name of the switch).
add_library(zentyl_qt_policy INTERFACE)
target_link_libraries(zentyl_qt_policy INTERFACE zentyl_policy)
target_compile_definitions(zentyl_qt_policy INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_UP_TO=0x060400 QT_DISABLE_DEPRECATED_BEFORE=0x060400)

if(ZENTYL_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(zentyl_policy INTERFACE ${_san})
  target_link_options(zentyl_policy INTERFACE ${_san})
endif()

# zentyl_add_core_library(NAME folder SOURCES ... DEPENDS ...)
# Each core folder is its own static library so that the dependency arrows stay visible and a
# broken folder does not stop the others from building.
function(zentyl_add_core_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC zentyl_policy ${ARG_DEPENDS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# zentyl_add_test(NAME SOURCES ... DEPENDS ... [LABELS ...])
function(zentyl_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zentyl_policy ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (Wine) every start costs: one CTest entry runs the whole program.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    return()
  endif()
  # The environment travels through a launcher: a list-valued ENVIRONMENT property does not
  # survive test discovery.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env
               ZENTYL_SOURCE_DIR=${PROJECT_SOURCE_DIR} ZENTYL_BINARY_DIR=${PROJECT_BINARY_DIR}
               QT_QPA_PLATFORM=offscreen)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# The fuzz targets' input helper comes with clang's fuzzer runtime; the normal build (any
# compiler) takes that one header from there, in a folder of its own.
if(NOT ZENTYL_FUZZ)
  file(GLOB _zentyl_fdp /usr/lib/llvm-*/lib/clang/*/include/fuzzer/FuzzedDataProvider.h)
  if(_zentyl_fdp)
    list(GET _zentyl_fdp -1 _zentyl_fdp)
    configure_file(${_zentyl_fdp} ${PROJECT_BINARY_DIR}/fuzz_include/fuzzer/FuzzedDataProvider.h
                   COPYONLY)
  else()
    message(WARNING "fuzzer/FuzzedDataProvider.h not found (package libclang-rt-14-dev): "
                    "the fuzz targets' seeds are not replayed")
  endif()
endif()

# zentyl_add_fuzzer(NAME SOURCES ... DEPENDS ...): a libFuzzer target in the clang fuzz build.
# In the normal build the same target is built around a replay main and its seeds
# (tests/fuzz/seeds/NAME) become the test NAME.seeds.
function(zentyl_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(ZENTYL_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE zentyl_policy ${ARG_DEPENDS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  if(NOT EXISTS ${PROJECT_BINARY_DIR}/fuzz_include/fuzzer/FuzzedDataProvider.h)
    return()
  endif()
  add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE zentyl_policy ${ARG_DEPENDS})
  target_include_directories(${name}_replay PRIVATE ${PROJECT_BINARY_DIR}/fuzz_include)
  set(seeds)
  if(EXISTS ${PROJECT_SOURCE_DIR}/tests/fuzz/seeds/${name})
    set(seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/seeds/${name})
  endif()
  add_test(NAME ${name}.seeds COMMAND ${name}_replay ${seeds})
  set_tests_properties(${name}.seeds PROPERTIES LABELS fuzz)
endfunction()
