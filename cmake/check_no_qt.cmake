# Fails when a source or header of the core or the video library includes a Qt or an FFmpeg
# header (FFmpeg's belong to the module the video library loads).
foreach(file IN LISTS FILES)
  get_filename_component(dir "${file}" DIRECTORY)
  get_filename_component(stem "${file}" NAME_WE)
  foreach(candidate "${file}" "${dir}/${stem}.h")
    if(EXISTS "${candidate}")
      file(STRINGS "${candidate}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qt|Qt|libav|libsw)")
      if(hits)
        message(FATAL_ERROR "${candidate} belongs to quilvane_core or quilvane_video and includes Qt or FFmpeg: ${hits}")
      endif()
    endif()
  endforeach()
endforeach()
