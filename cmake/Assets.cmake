# Assets are made at build time: a generator program turns a readable source into bytes,
# and embed_binary turns those bytes into a C++ array linked into the program that carries it.

# add_generated_asset(NAME <target> GENERATOR <exe target> OUTPUT <file> [ARGS ...] [DEPENDS ...])
# Runs the generator with ARGS (use ${CMAKE_CURRENT_BINARY_DIR}/... for outputs) to make OUTPUT.
function(add_generated_asset)
  cmake_parse_arguments(A "" "NAME;GENERATOR;OUTPUT" "ARGS;DEPENDS" ${ARGN})
  add_custom_command(
    OUTPUT ${A_OUTPUT}
    COMMAND ${A_GENERATOR} ${A_ARGS}
    DEPENDS ${A_GENERATOR} ${A_DEPENDS}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Generating asset ${A_NAME}"
    VERBATIM)
  add_custom_target(${A_NAME} DEPENDS ${A_OUTPUT})
endfunction()

# embed_binary(<out_cpp_var> SYMBOL <c identifier> FILE <binary file> NAMESPACE <ns>)
# Writes a .cpp that defines `const unsigned char ns::SYMBOL[]` and `const size_t ns::SYMBOL_size`.
function(embed_binary out_var)
  cmake_parse_arguments(E "" "SYMBOL;FILE;NAMESPACE" "" ${ARGN})
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/embedded_${E_SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND embed ${E_FILE} ${cpp} ${E_NAMESPACE} ${E_SYMBOL}
    DEPENDS embed ${E_FILE}
    COMMENT "Embedding ${E_SYMBOL}"
    VERBATIM)
  set(${out_var} ${cpp} PARENT_SCOPE)
endfunction()

# embed_asset(<out_cpp_var> NAME <file in ${CMAKE_BINARY_DIR}/assets> SYMBOL <id>
#             NAMESPACE <ns> TARGET <generator target>)
# Embeds a generated asset; the caller adds the dependency on TARGET to what it builds.
function(embed_asset out_var)
  cmake_parse_arguments(E "" "NAME;SYMBOL;NAMESPACE;TARGET" "" ${ARGN})
  if(NOT TARGET ${E_TARGET})
    message(FATAL_ERROR
      "${E_NAME} is made by ${E_TARGET}, which this build does not define; its folder under "
      "assets/ must come before the folder that embeds it")
  endif()
  embed_binary(cpp SYMBOL ${E_SYMBOL} FILE ${CMAKE_BINARY_DIR}/assets/${E_NAME}
    NAMESPACE ${E_NAMESPACE})
  set(${out_var} ${cpp} PARENT_SCOPE)
endfunction()
