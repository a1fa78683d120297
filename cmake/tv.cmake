# Helpers shared by every folder.
#
#   tv_folder(<name> DEPS <libs...> [TEST_DEPS <libs...>])
#     builds every *.cpp of the folder that is neither *_test.cpp nor *_main.cpp into the static
#     library tv_<name>, and every *_test.cpp into the test executable <name>_test.
#   tv_program(<deliverable> <main.cpp> DEPS <libs...>)
#     builds a program into build/<config>/bin/<deliverable>, the C++ runtime linked in.
#   tv_test(<target> <sources...> DEPS <libs...> [RUNS <program>])
#     builds a test executable into build/<config>/tests/ and registers its tests; RUNS names the
#     program the tests start, built before them.
#   tv_help_file(<file> LIBRARY <lib> HEADER <header> NAMESPACE <ns> FUNCTION <name>)
#     puts the help file <file> of the folder beside the programs in build/<config>/bin/, and
#     compiles its text into <lib> as `std::string_view <ns>::<name>()`, declared in <header>.

# -Wrestrict and -Wstringop-* are off: g++ 12 reports false overlaps and bounds inside the
# standard library at -O3.
set(TV_WARNINGS -Wall -Wextra -Werror -Wno-restrict -Wno-stringop-overread -Wno-stringop-overflow)

function(tv_folder name)
  cmake_parse_arguments(TV "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB mains CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_main.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  if(mains)
    list(REMOVE_ITEM srcs ${mains})
  endif()
  if(srcs)
    add_library(tv_${name} STATIC ${srcs})
    target_include_directories(tv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(tv_${name} PRIVATE ${TV_WARNINGS})
    target_link_libraries(tv_${name} PUBLIC ${TV_DEPS})
  else()
    # a folder whose code has not landed yet
    add_library(tv_${name} INTERFACE)
    target_include_directories(tv_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(tv_${name} INTERFACE ${TV_DEPS})
  endif()
  if(tests)
    tv_test(${name}_test ${tests} DEPS tv_${name} ${TV_TEST_DEPS})
  endif()
endfunction()

function(tv_test target)
  cmake_parse_arguments(TV "" "RUNS" "DEPS" ${ARGN})
  add_executable(${target} ${TV_UNPARSED_ARGUMENTS})
  target_compile_options(${target} PRIVATE ${TV_WARNINGS})
  target_link_libraries(${target} PRIVATE ${TV_DEPS} GTest::gmock GTest::gtest_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(TV_RUNS)
    add_dependencies(${target} ${TV_RUNS})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "TV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

function(tv_program name main)
  cmake_parse_arguments(TV "" "" "DEPS" ${ARGN})
  add_executable(${name} ${main})
  target_compile_options(${name} PRIVATE ${TV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${TV_DEPS})
  # The C++ runtime is linked into the program: a batch program that a sysop's scripts start many
  # times over then does not spend a millisecond of every start binding the shared one. The
  # sanitizer builds keep it shared, as their run-time libraries expect.
  if(NOT TV_SANITIZE)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

function(tv_help_file file)
  cmake_parse_arguments(HELP "" "LIBRARY;HEADER;NAMESPACE;FUNCTION" "" ${ARGN})
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  configure_file(${src} ${CMAKE_BINARY_DIR}/bin/${file} COPYONLY)
  file(READ ${src} HELP_TEXT)
  set(HELP_SOURCE ${file})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/helptext.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/${file}.cpp @ONLY)
  target_sources(${HELP_LIBRARY} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${file}.cpp)
endfunction()
