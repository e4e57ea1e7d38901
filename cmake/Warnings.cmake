# The project's own targets get strict warnings (errors with QUELMORA_WERROR,
# which the test command turns on); third-party headers come in as system
# includes and stay out of it.
function(quelmora_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
    # Designs name only the properties that differ from the defaults.
    -Wno-missing-field-initializers)
  if(QUELMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
