# Helpers that keep the tree's structure: one static library per source folder, placed on a
# layer; a library may link only to libraries on lower layers, so an upward or cyclic link
# fails at configure time. Tests live in tests/<same folder> and form one executable per
# library.
#
# Build cost: with HVK_PCH=ON (off by default) every library that uses Qt, and every test
# program, gets a precompiled header (cmake/pch/); the unity builds of the libraries and test
# programs and the test programs' optimisation are set in cmake/HvkBuildCost.cmake.

# hvk_library(NAME LAYER n [QT comp...] [DEPS lib...] [PUBLIC_LIBS lib...])
# Sources are the .cpp files of the calling folder (not recursive).
function(hvk_library name)
  cmake_parse_arguments(ARG "" "LAYER" "QT;DEPS;PUBLIC_LIBS;SOURCES" ${ARGN})
  if(NOT DEFINED ARG_LAYER)
    message(FATAL_ERROR "hvk_library(${name}): LAYER missing")
  endif()
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  hvk_unity_build(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY HVK_LAYER_${name} ${ARG_LAYER})
  foreach(dep IN LISTS ARG_DEPS)
    get_property(dep_layer GLOBAL PROPERTY HVK_LAYER_${dep})
    if(NOT DEFINED dep_layer OR dep_layer STREQUAL "")
      message(FATAL_ERROR "${name} links to ${dep}, which is not defined yet (order or cycle)")
    endif()
    if(NOT dep_layer LESS ARG_LAYER)
      message(FATAL_ERROR "${name} (layer ${ARG_LAYER}) may not link upward to ${dep} (layer ${dep_layer})")
    endif()
    target_link_libraries(${name} PUBLIC ${dep})
  endforeach()
  if(ARG_QT)
    foreach(comp IN LISTS ARG_QT)
      # Found once at the top (CMakeLists.txt); a module not found there is found here.
      if(NOT TARGET Qt6::${comp})
        find_package(Qt6 REQUIRED COMPONENTS ${comp})
      endif()
      target_link_libraries(${name} PUBLIC Qt6::${comp})
    endforeach()
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    if(HVK_PCH)
      target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/HvkQt.h)
    endif()
  endif()
  if(ARG_PUBLIC_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS})
  endif()
  target_compile_definitions(${name} PUBLIC
    HVK_VERSION_MAJOR=${HVK_VERSION_MAJOR}
    HVK_VERSION_MINOR=${HVK_VERSION_MINOR}
    HVK_VERSION_BUILD=${HVK_VERSION_BUILD})
  hvk_library_tests(${name})
endfunction()

# Builds tests/<folder of the library>/*.cpp into <name>Tests when that folder exists.
function(hvk_library_tests name)
  if(NOT HVK_TESTS)
    return()
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(test_dir ${PROJECT_SOURCE_DIR}/tests/${rel})
  file(GLOB test_srcs CONFIGURE_DEPENDS ${test_dir}/*.cpp)
  if(NOT test_srcs)
    return()
  endif()
  add_executable(${name}Tests ${test_srcs} ${PROJECT_SOURCE_DIR}/tests/FreshConfigRoot.cpp)
  target_include_directories(${name}Tests PRIVATE ${test_dir} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name}Tests PRIVATE ${name} GTest::gtest GTest::gmock GTest::gtest_main)
  get_target_property(uses_moc ${name} AUTOMOC)
  if(uses_moc)
    set_target_properties(${name}Tests PROPERTIES AUTOMOC ON)
  endif()
  if(HVK_PCH)
    if(uses_moc)
      target_precompile_headers(${name}Tests PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/HvkQt.h)
    endif()
    target_precompile_headers(${name}Tests PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/HvkTest.h)
  endif()
  hvk_test_build_cost(${name}Tests)
  target_compile_definitions(${name}Tests PRIVATE
    HVK_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    HVK_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # One variable per property: the discovery script splits a list at its semicolons, which
  # would turn the second variable and the labels into stray property names.
  gtest_discover_tests(${name}Tests
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "HVK_WAVE_OUT=set:null"
               LABELS ${name})
endfunction()

# hvk_test_uses_python(NAME): the library's tests run Python scripts (the MP4 walker) dozens of
# times: they get the system's interpreter as HVK_TEST_PYTHON, since a version manager's shim
# on the path costs seconds per start.
function(hvk_test_uses_python name)
  if(TARGET ${name}Tests)
    find_program(HVK_TEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
    find_program(HVK_TEST_PYTHON NAMES python3)
    target_compile_definitions(${name}Tests PRIVATE HVK_TEST_PYTHON="${HVK_TEST_PYTHON}")
  endif()
endfunction()

# hvk_test_libs(NAME lib...): extra links for a library's test executable (fakes, Qt Test).
function(hvk_test_libs name)
  if(TARGET ${name}Tests)
    target_link_libraries(${name}Tests PRIVATE ${ARGN})
  endif()
endfunction()

# hvk_fuzzer(NAME DEPS lib...): fuzz/<NAME>.cpp defines LLVMFuzzerTestOneInput; its seed corpus
# is fuzz/corpus/<NAME>/. A build with tests makes <NAME>Replay, which runs the seed corpus as a
# test; a build with HVK_FUZZ=ON (clang, sources compiled with -fsanitize=fuzzer-no-link) makes
# the real libFuzzer binary <NAME> too, so that one sanitizer tree serves both.
function(hvk_fuzzer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(NOT HVK_FUZZ AND NOT HVK_TESTS)
    return()
  endif()
  # The harness compiles once for both programs.
  add_library(${name}Harness OBJECT ${PROJECT_SOURCE_DIR}/fuzz/${name}.cpp)
  target_link_libraries(${name}Harness PRIVATE ${ARG_DEPS})
  if(HVK_FUZZ)
    add_executable(${name} $<TARGET_OBJECTS:${name}Harness>)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_property(GLOBAL APPEND PROPERTY HVK_FUZZERS ${name})
  endif()
  if(HVK_TESTS)
    add_executable(${name}Replay $<TARGET_OBJECTS:${name}Harness> ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    target_link_libraries(${name}Replay PRIVATE ${ARG_DEPS})
    add_test(NAME ${name}.corpus COMMAND ${name}Replay ${corpus})
  endif()
endfunction()

# hvk_shell_module(NAME LIB DIR): the shared library lib<NAME>.so that desktop hosts load, made of
# DIR/*.cpp and the library's end (shell/common/module/ShellLibraryEnd.cpp) over the static
# library LIB; it exports only the symbols DIR/<map> names (the one *.map file there), lies
# beside the program in the build tree and is installed into <libdir>/hvplayer.
function(hvk_shell_module name lib dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB map ${dir}/*.map)
  add_library(${name} SHARED ${srcs} ${PROJECT_SOURCE_DIR}/shell/common/module/ShellLibraryEnd.cpp)
  target_link_libraries(${name} PRIVATE ${lib})
  target_link_options(${name} PRIVATE "-Wl,--version-script=${map}")
  # Every symbol resolved at link time, except in a sanitizer tree: there the sanitizer's
  # run-time lives in the program that loads the library, not in the library.
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    target_link_options(${name} PRIVATE "-Wl,--no-undefined")
  endif()
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR} LINK_DEPENDS ${map})
  include(GNUInstallDirs)
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/hvplayer)
endfunction()
