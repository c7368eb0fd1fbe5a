# The desktop's extractor of recordings (shell/kf5): a Qt 5 project of its own, built beside the
# main build as an external project when KFileMetaData (KF5) is installed, so Qt 5 never enters
# this Qt 6 scope. Its test runs the extractor on the sample recording through the libraries of
# this build; `cmake --install` installs the plugin where KFileMetaData looks for extractors.
include(GNUInstallDirs)
find_file(HVK_KF5_FILEMETADATA_CONFIG KF5FileMetaDataConfig.cmake
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/KF5FileMetaData /usr/lib/cmake/KF5FileMetaData NO_DEFAULT_PATH)
option(HVK_KF5 "Build the KFileMetaData extractor of recordings (needs libkf5filemetadata-dev)" ON)
if(NOT HVK_KF5 OR NOT HVK_KF5_FILEMETADATA_CONFIG)
  return()
endif()

include(ExternalProject)
set(hvk_kf5_dir ${PROJECT_BINARY_DIR}/shell-kf5)
ExternalProject_Add(hvk_kf5_extractor
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/shell/kf5
  BINARY_DIR ${hvk_kf5_dir}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DHVK_TESTS=${HVK_TESTS}
             -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
             # A sanitizer tree builds the extractor with its flags too: its test loads the
             # libraries of this tree, which need the sanitizer's run-time in the program.
             -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS} -DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}
             -DCMAKE_SHARED_LINKER_FLAGS=${CMAKE_SHARED_LINKER_FLAGS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${hvk_kf5_dir}/plugins/kf5/kfilemetadata/hvkextractor.so)
install(FILES ${hvk_kf5_dir}/plugins/kf5/kfilemetadata/hvkextractor.so
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/qt5/plugins/kf5/kfilemetadata)

if(HVK_TESTS)
  add_dependencies(hvk_kf5_extractor hvkfilt hvkprop sample_recording)
  add_test(NAME Kf5Extractor.sample COMMAND ${hvk_kf5_dir}/HvkExtractorTests)
  set_tests_properties(Kf5Extractor.sample PROPERTIES LABELS Kf5Extractor
    ENVIRONMENT "QT_PLUGIN_PATH=${hvk_kf5_dir}/plugins;HVK_SAMPLE_RECORDING=${PROJECT_BINARY_DIR}/sample/court-sample.hvk;HVK_CONFIG_ROOT=${PROJECT_BINARY_DIR}/shell-test-config")
endif()
