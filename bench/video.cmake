# video_bench runs kqtitle and drives its video writers, so it is built with the tools.
if(TARGET kqtitle_parts)
  target_link_libraries(video_bench PRIVATE kqtitle_parts)
  target_compile_definitions(video_bench PRIVATE KQTITLE_PROGRAM="$<TARGET_FILE:kqtitle>")
  add_dependencies(video_bench kqtitle)
else()
  set_target_properties(video_bench PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
