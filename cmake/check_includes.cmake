cmake_policy(SET CMP0057 NEW)
# Fails when a file under DIR includes a header of the project outside ALLOWED (folders of the
# source root, ';'-separated), or a Qt or FFmpeg header when NO_QT is set. The first folder of a
# path names the library the file belongs to, so this keeps each library to what lies below it.
# Files under SKIP (a folder below DIR) are left out.
file(GLOB_RECURSE files "${DIR}/*.h" "${DIR}/*.cpp")
if(SKIP)
  list(FILTER files EXCLUDE REGEX "/${DIR}/${SKIP}/")
endif()
set(project_roots core video ui cli tests bench)
foreach(file IN LISTS files)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" root "${header}")
    if(root IN_LIST project_roots AND NOT root IN_LIST ALLOWED)
      message(FATAL_ERROR "${file} belongs to ${DIR} and includes ${header}")
    endif()
    if(NO_QT AND header MATCHES "^(Q[A-Za-z]|qt|Qt|libav|libsw)")
      message(FATAL_ERROR "${file} belongs to ${DIR} and includes Qt or FFmpeg: ${header}")
    endif()
  endforeach()
endforeach()
