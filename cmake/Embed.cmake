# vesko_embed_text(<out_cpp> <namespace> <symbol> <file>)
# Makes <file> available as `std::string_view <namespace>::<symbol>` so page
# scripts stay real .js files instead of C++ string literals.
function(vesko_embed_text out_cpp ns symbol file)
  add_custom_command(
    OUTPUT ${out_cpp}
    COMMAND vesko_embed text ${ns} ${symbol} ${file} ${out_cpp}
    DEPENDS vesko_embed ${file}
    COMMENT "Embedding ${file}"
    VERBATIM)
endfunction()
