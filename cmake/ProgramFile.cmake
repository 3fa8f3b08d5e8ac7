# A program file is a shared object with the program-file header in front
# (platform/program/program_file.h); the header is added in place right after each link.
function(program_file target)
  add_dependencies(${target} make_program_file)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND make_program_file $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
