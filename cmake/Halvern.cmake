# Helpers shared by every folder of the project.

# Adds each listed folder that has a CMakeLists.txt of its own.
function(halvern_add_folders)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# halvern_add_library(NAME [SOURCES...] [LIBS...] [RESOURCES...])
# A static library made of every .cpp/.h (and .qrc) in its folder and subfolders,
# unless SOURCES is given. Headers are included relative to the project's root:
#   #include "platform/forms/Messages.h"
function(halvern_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT L_SOURCES)
    file(GLOB_RECURSE L_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  list(FILTER L_SOURCES INCLUDE REGEX "\\.cpp$|\\.h$|\\.qrc$")
  if(NOT L_SOURCES MATCHES "\\.cpp")
    return() # a unit folder that has no code yet
  endif()
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  halvern_precompile_headers(${name})
endfunction()

# Gives a target the precompiled Qt headers its files share: the widget set when the
# target links Qt Widgets (directly or through the project's libraries), else the QtCore
# set. The headers are made once per set (cmake/pch) and reused; the Qt headers test
# none of the QT_*_LIB macros that differ between libraries, so one copy fits them all.
function(halvern_precompile_headers name)
  if(NOT HALVERN_PCH)
    return()
  endif()
  get_target_property(libs ${name} LINK_LIBRARIES)
  set(donor halvern_pch_core)
  foreach(lib IN LISTS libs)
    if(lib STREQUAL "Qt6::Widgets" OR lib MATCHES "^halvern_(forms|kwdbctrls|dialogs|tools|report|tarn|netlink)$")
      set(donor halvern_pch_widgets)
    endif()
  endforeach()
  target_precompile_headers(${name} REUSE_FROM ${donor})
endfunction()

# halvern_add_test(NAME SOURCES... [LIBS...] [ENV...] [TIMEOUT s])
# One test program, one ctest entry, run headless.
function(halvern_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE halvern_testsupport Qt6::Test ${T_LIBS})
  if(HALVERN_PCH)
    # Every test program links the same Qt modules (through the test support library),
    # so one precompiled header serves them all.
    target_precompile_headers(${name} REUSE_FROM halvern_test_pch)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HALVERN_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENV}")
endfunction()

# Every tst_*.cpp in the current folder becomes a test program of its own.
function(halvern_add_tests_in_folder)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS;ENV" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    string(REGEX REPLACE "^tst_" "" base ${base})
    set(args SOURCES ${src} LIBS ${T_LIBS} ENV ${T_ENV})
    if(T_TIMEOUT)
      list(APPEND args TIMEOUT ${T_TIMEOUT})
    endif()
    halvern_add_test(${prefix}_${base} ${args})
  endforeach()
endfunction()

# halvern_soname(VAR LIBRARY FALLBACK)
# The name the dynamic linker knows a shared library by (its SONAME, "libcups.so.2"),
# for code that opens the library on first use instead of linking it. LIBRARY is a
# library name ("cups") or a path; FALLBACK is used when the SONAME cannot be read.
function(halvern_soname var library fallback)
  set(file ${library})
  if(NOT IS_ABSOLUTE ${file})
    find_library(HALVERN_SONAME_FILE_${library} NAMES ${library})
    set(file ${HALVERN_SONAME_FILE_${library}})
  endif()
  set(soname ${fallback})
  find_program(HALVERN_OBJDUMP NAMES objdump)
  if(file AND EXISTS ${file} AND HALVERN_OBJDUMP)
    execute_process(COMMAND ${HALVERN_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump ERROR_QUIET)
    if(dump MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
      set(soname ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${var} ${soname} PARENT_SCOPE)
endfunction()
