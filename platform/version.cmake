# Writes OUT, a header defining VELMORA_VERSION_TEXT: VERSION and, when SOURCE_DIR is a git
# checkout, the commit checked out ("-modified" when tracked files differ from it). Run at
# every build; the header is rewritten only when its text changes, so a build of the same
# commit compiles nothing again.
set(text "${VERSION}")
find_program(git_program git)
if(git_program)
  execute_process(COMMAND "${git_program}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(status EQUAL 0 AND commit)
    execute_process(COMMAND "${git_program}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(changes)
      string(APPEND commit "-modified")
    endif()
    string(APPEND text " (git ${commit})")
  endif()
endif()
set(content "#define VELMORA_VERSION_TEXT \"${text}\"\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
