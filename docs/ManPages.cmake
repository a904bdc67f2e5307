# Tidies the man pages Doxygen wrote in MAN_DIR and compresses them for installation. A page that
# only points at another (MAN_LINKS) is kept where its name is a plain identifier, so that
# `man 3 BitBlt` finds the class that declares it; pointers named after operators, anonymous
# unions ("@1") or template arguments are dropped, since no reader types those names.
file(GLOB pages "${MAN_DIR}/*.3*")
foreach(page IN LISTS pages)
  get_filename_component(name "${page}" NAME)
  file(STRINGS "${page}" first LIMIT_COUNT 1)
  if(first MATCHES "^\\.so " AND NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*\\.3[a-z]*$")
    file(REMOVE "${page}")
  else()
    execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
