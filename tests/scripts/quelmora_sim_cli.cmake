# Runs the journal tool as a user would and checks what it prints.
function(run)
  execute_process(COMMAND ${TOOL} ${ARGN} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "quelmora-sim ${ARGN} exited with ${rc}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect text)
  string(FIND "${out}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected '${text}' in:\n${out}")
  endif()
endfunction()

function(expect_last text)
  string(REGEX MATCH "[^\n]*\n$" last "${out}")
  if(NOT last STREQUAL "${text}\n")
    message(FATAL_ERROR "expected the last line '${text}', got '${last}'")
  endif()
endfunction()

run(--at 5000:cursor=600,400 -- /s)
expect("5000 user32 GetCursorPos 600 400\n5000 quelmora MousePointer 0\n5000 quelmora Unload\n")
expect_last("5000 app End")

foreach(args "-- /p 123" "-- -s" "--window quelmora -- /s")
  separate_arguments(list UNIX_COMMAND "${args}")
  run(${list})
  expect_last("0 app End")
  string(FIND "${out}" "Load" loaded)
  if(NOT loaded EQUAL -1)
    message(FATAL_ERROR "a form was loaded for ${args}:\n${out}")
  endif()
endforeach()

run(--for 38200 -- "   /s")
expect("0 app Command \"   /s\"")
expect("38100 quelmora.Image1(9) Visible False")
expect("38200 quelmora.Timer1 Timer")

# The dialog: open a folder of icons, pick one, press OK; the saver then shows it.
set(folder "${WORK}/icons folder")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${folder}")
file(COPY_FILE "${ICON}" "${folder}/星.ico")
run(--settings "${WORK}/Velmarin.conf" --at "10:folder=${folder}" --at "20:file=星.ico"
    --at 30:click=Command1 -- /c)
expect("0 c_mesg Left 4365\n0 c_mesg Top 3232.5\n")
expect("30 settings SaveSetting \"Velmarin\" \"quelmora\" \"saverimage\" \"${folder}/星.ico\"")
expect_last("30 app End")
run(--settings "${WORK}/Velmarin.conf" --for 0 -- /s)
expect("0 quelmora.Image1(1) Picture \"${folder}/星.ico\"")
file(REMOVE_RECURSE "${WORK}")

# An event naming a control the active form does not have is a usage error.
foreach(args "--at 10:click=Image1(10) -- /s" "--at 10:click=Command1 -- /s"
             "--at 10:click=Command9 -- /c")
  separate_arguments(list UNIX_COMMAND "${args}")
  execute_process(COMMAND ${TOOL} ${list} OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "no control")
    message(FATAL_ERROR "quelmora-sim ${args}: exit ${rc}, stderr '${err}'")
  endif()
endforeach()

# A journal that cannot be written out is a failure, said once.
if(EXISTS /dev/full)
  foreach(args "--for 38200 -- /s" "--help")
    separate_arguments(list UNIX_COMMAND "${args}")
    execute_process(COMMAND ${TOOL} ${list} OUTPUT_FILE /dev/full ERROR_VARIABLE err
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 1)
      message(FATAL_ERROR "quelmora-sim ${args} >/dev/full: exit ${rc}, stderr '${err}'")
    endif()
  endforeach()
endif()
