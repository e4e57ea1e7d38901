# Warnings are errors for the project's own targets; third-party headers come in
# as system includes and stay out of it.
function(quelmora_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Werror
    # Designs name only the properties that differ from the defaults.
    -Wno-missing-field-initializers)
endfunction()
