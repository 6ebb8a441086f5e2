# kol_embed_text(<out.cpp> <namespace-qualified variable> <input file>)
# Writes a C++ source defining `extern const std::string_view VAR` with the file's bytes,
# regenerated whenever the input changes.
function(kol_embed_text out variable input)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${input} -DOUT=${out} -DVAR=${variable}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_text_run.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_text_run.cmake
    COMMENT "Embedding ${input}"
    VERBATIM)
endfunction()
