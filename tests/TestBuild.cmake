# How the test programs are compiled, so that a fresh build of the whole suite stays short.
#
# Two measures, both only for the tests' own code (the libraries and programs under test keep the
# build type's flags):
# - In optimised builds the test code is compiled with -Og and, with debug information, -g1 (line
#   tables: failures, sanitizer reports and backtraces still name file and line). Expanding the
#   GoogleTest macros at -O2 -g took most of the time of a test file, several times its parsing.
#   Debug builds keep their flags, so use one to step through a test with its local variables;
#   only under the sanitizers the test code gets line tables alone, all that their reports read.
# - Every test program reuses a shared precompiled header (GoogleTest and the standard library;
#   plus Qt's widgets for the programs over Qt) instead of parsing those headers once per file.
#   A precompiled header is only valid for files compiled with the same flags and macros, so each
#   is owned by a small target compiled like its users: lv_test_pch_plain like the core's and the
#   command-line tool's tests, lv_test_pch_pthread like the Qt-free programs that link threaded
#   libraries (-pthread defines _REENTRANT), lv_test_pch_qt like the application's. GCC rejects a
#   header when a macro its owner defined is missing or different in the program, so the Qt owner
#   links only the Qt modules every Qt test program has (not QtTest, whose QT_TESTCASE_BUILDDIR
#   is each program's own). Project headers stay out, so that editing one rebuilds only the files
#   that include it.
# - Each test program is compiled as one source (a unity build): a test file spends nearly all of
#   its time parsing the project's headers and instantiating their templates, little generating
#   code, so the headers a program's files share are read once instead of once per file. All the
#   files of a program share one translation unit, so two of them cannot both define a helper of
#   the same name in their anonymous namespaces (the compiler says "redefinition"): give it a
#   name of its own or move it to the program's support header. GCC warns about test classes
#   whose fixture lives in an included file's anonymous namespace, which is what a unity source
#   is; that warning is off for the test programs only.

function(lv_test_build_flags target)
  target_compile_options(${target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-Og>
                                           $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CONFIG:RelWithDebInfo>>:-g1>)
  if(LV_SANITIZE)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-g1>)
  endif()
endfunction()

set(lv_test_pch_std <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <optional>
                    <set> <string> <string_view> <thread> <vector>)

add_library(lv_test_pch_plain OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch/PchOwner.cpp)
target_link_libraries(lv_test_pch_plain PRIVATE GTest::gtest)
lv_project_options(lv_test_pch_plain)
lv_test_build_flags(lv_test_pch_plain)
target_precompile_headers(lv_test_pch_plain PRIVATE <gtest/gtest.h> ${lv_test_pch_std})

add_library(lv_test_pch_pthread OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch/PchOwner.cpp)
target_link_libraries(lv_test_pch_pthread PRIVATE GTest::gtest)
target_compile_options(lv_test_pch_pthread PRIVATE -pthread)
lv_project_options(lv_test_pch_pthread)
lv_test_build_flags(lv_test_pch_pthread)
target_precompile_headers(lv_test_pch_pthread PRIVATE <gtest/gtest.h> ${lv_test_pch_std})

if(TARGET Qt6::Widgets AND TARGET Qt6::Test)
  add_library(lv_test_pch_qt OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch/PchOwner.cpp)
  target_link_libraries(lv_test_pch_qt PRIVATE GTest::gtest Qt6::Widgets Qt6::Network)
  target_compile_options(lv_test_pch_qt PRIVATE -pthread)
  lv_project_options(lv_test_pch_qt)
  lv_test_build_flags(lv_test_pch_qt)
  target_precompile_headers(
    lv_test_pch_qt PRIVATE <gtest/gtest.h> ${lv_test_pch_std} <QApplication> <QByteArray> <QCheckBox>
    <QCoreApplication> <QDir> <QFile> <QFileInfo> <QLabel> <QLineEdit> <QPushButton> <QSettings> <QString>
    <QStringList> <QTemporaryDir> <QTimer> <QWidget>)
endif()

# lv_test_program(TARGET PCH plain|pthread|qt): the flags above and the shared precompiled header.
# A header that does not fit the program's flags is reported as a warning, not an error: the
# program still builds, only slower, until its owner is chosen to match.
function(lv_test_program target)
  cmake_parse_arguments(T "" "PCH" "" ${ARGN})
  lv_test_build_flags(${target})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  # GCC 12 reports false -Warray-bounds and -Wstringop-overflow inside std::string's operator+
  # once it is inlined into a larger source (seen in the ThreadSanitizer build, at -O1); the
  # library is right, GCC 13 agrees.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds -Wno-stringop-overflow>)
  endif()
  if(T_PCH AND TARGET lv_test_pch_${T_PCH})
    target_precompile_headers(${target} REUSE_FROM lv_test_pch_${T_PCH})
    target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
  endif()
endfunction()
