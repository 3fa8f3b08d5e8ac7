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
#             NAMESPACE <ns> PLACEHOLDER_BYTES <n> [TARGETS <generator targets>...])
# Embeds a generated asset. Where the generator is not part of the tree yet, a zero-filled
# placeholder of the stated size stands in so the program still builds.
function(embed_asset out_var)
  cmake_parse_arguments(E "" "NAME;SYMBOL;NAMESPACE;PLACEHOLDER_BYTES" "TARGETS" ${ARGN})
  set(file ${CMAKE_BINARY_DIR}/assets/${E_NAME})
  set(found FALSE)
  foreach(t ${E_TARGETS})
    if(TARGET ${t})
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found AND NOT EXISTS ${file})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/assets)
    string(REPEAT "00" ${E_PLACEHOLDER_BYTES} hex)
    file(WRITE ${file}.hex "${hex}")
    execute_process(COMMAND xxd -r -p ${file}.hex ${file})
    file(REMOVE ${file}.hex)
  endif()
  embed_binary(cpp SYMBOL ${E_SYMBOL} FILE ${file} NAMESPACE ${E_NAMESPACE})
  set(${out_var} ${cpp} PARENT_SCOPE)
  set(deps)
  foreach(t ${E_TARGETS})
    if(TARGET ${t})
      list(APPEND deps ${t})
    endif()
  endforeach()
  set(${out_var}_DEPENDS ${deps} PARENT_SCOPE)
endfunction()
