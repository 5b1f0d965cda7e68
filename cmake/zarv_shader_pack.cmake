# Shader packs written at build time by tools/zarv-shader-pack and compiled into a library:
#   zarv_shader_pack(TARGET SYMBOL MODE [ARGS...] [DEPENDS FILES...])
# adds the generated source defining `char SYMBOL[]` and `SYMBOLLength` to TARGET. MODE and ARGS are the tool's
# (base or 3d with the GLSL folder, table with a count and files, archive with a folder or nothing); DEPENDS
# names the inputs whose change writes the pack again. The tool target may be declared after the caller.
function(zarv_shader_pack target symbol mode)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(out ${PROJECT_BINARY_DIR}/generated/shader_packs/${symbol}.cpp)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated/shader_packs)
  add_custom_command(OUTPUT ${out}
                     COMMAND zarv-shader-pack ${mode} ${out} ${symbol} ${ARG_UNPARSED_ARGUMENTS}
                     DEPENDS zarv-shader-pack ${ARG_DEPENDS}
                     COMMENT "Writing shader pack ${symbol}"
                     VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
