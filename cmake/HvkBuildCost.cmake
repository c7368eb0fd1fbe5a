# What a cold build of the tree costs, kept low for CI (a 2-core machine builds and tests the
# whole tree there):
#   - the programs link with lld on one thread when it is installed: the default linker spends
#     about four times its CPU on the large static test programs;
#   - the test programs' own code compiles at HVK_TEST_CODE_OPT (-O1) in an optimised build:
#     their code is mostly GoogleTest's assertion templates, which cost far more at -O2 and run
#     no faster in any way that counts; the libraries they test keep their own optimisation;
#   - every library and test program compiles in batches of HVK_UNITY_BATCH sources (a unity
#     build), so that Qt's, FFmpeg's and GoogleTest's headers are parsed, and the inline code and
#     templates they bring are compiled, once per batch rather than once per source. A batch is
#     one translation unit: the file-local names of a target's sources (anonymous namespaces,
#     static functions, constants, fixtures) must differ from each other, so each file names its
#     helpers after what it does or tests. A name taken twice fails the build with a
#     redefinition that names both files; rename one of them. -DHVK_UNITY=OFF builds each source
#     on its own.

# What a small program costs at every start: each function and datum has a section of its own,
# so that a program built from a few of the libraries (hvkindex) links with hvk_lean_program and
# keeps only the code it reaches, and with it only the shared libraries that code calls. Without
# it a unity batch brings in whole sources, and with them FFmpeg, ALSA, xcb and their ~140
# libraries, whose loading cost hvkindex ~45 ms of CPU at each run.
add_compile_options(-ffunction-sections -fdata-sections)

# hvk_lean_program(TARGET): link the program with only the sections and libraries it uses.
function(hvk_lean_program target)
  target_link_options(${target} PRIVATE LINKER:--gc-sections LINKER:--as-needed)
endfunction()

find_program(HVK_LLD ld.lld)
if(HVK_LLD AND NOT CMAKE_CXX_FLAGS MATCHES "-fuse-ld=")
  add_link_options(-fuse-ld=lld LINKER:--threads=1)
endif()

# hvk_unity_build(TARGET): the unity build above for one library or test program.
function(hvk_unity_build target)
  if(NOT HVK_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HVK_UNITY_BATCH})
  # gcc takes the sources a batch includes for headers, and warns that a type of the anonymous
  # namespace (a test fixture, a helper class) is the base or member of a class "in a header".
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# hvk_test_build_cost(TARGET): the settings above for one test program.
function(hvk_test_build_cost target)
  if(HVK_TEST_CODE_OPT AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${target} PRIVATE ${HVK_TEST_CODE_OPT})
    # gcc 12's flow-based warnings misfire on inlined std::string code, and where they misfire
    # moves with the inlining: at another level they stay warnings in the test code (the top
    # CMakeLists.txt does the same for precompiled headers).
    if(HVK_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE ${HVK_GCC_FLOW_WARNINGS_NOT_ERRORS})
    endif()
  endif()
  hvk_unity_build(${target})
endfunction()
