# The format-check target: fails when a C++ source of ours is not as clang-format makes it
# with the root .clang-format, or a file of ui/ not as prettier makes it with
# ui/.prettierrc.json. scripts/test.sh runs it. To fix: clang-format -i <files>; in ui/,
# npx prettier --write .
find_program(KOL_CLANG_FORMAT clang-format)
find_program(KOL_NPM npm)
find_program(KOL_NPX npx)

if(NOT KOL_CLANG_FORMAT OR NOT KOL_NPM OR NOT KOL_NPX)
  # The build itself needs neither; a check that cannot run must still fail.
  add_custom_target(format-check
    COMMAND ${CMAKE_COMMAND} -E echo "format-check needs clang-format and npm (scripts/install-deps.sh)"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  return()
endif()

set(kol_format_globs)
foreach(folder base context framework src tests bench)
  list(APPEND kol_format_globs ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.c
       ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE kol_format_sources CONFIGURE_DEPENDS ${kol_format_globs})
list(FILTER kol_format_sources EXCLUDE REGEX "/node_modules/")

add_custom_target(format-check
  COMMAND ${KOL_CLANG_FORMAT} --dry-run -Werror ${kol_format_sources}
  COMMAND ${CMAKE_COMMAND} -DNPM=${KOL_NPM} -DUI_DIR=${PROJECT_SOURCE_DIR}/ui
          -P ${PROJECT_SOURCE_DIR}/ui/cmake/ensure_node_modules.cmake
  COMMAND ${KOL_NPX} --no -- prettier --check .
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/ui
  COMMENT "Checking the formatting of the C++ sources and of ui/"
  VERBATIM)
