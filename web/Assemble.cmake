# Puts the page together in OUT: the build's files go into a folder named after their
# contents, so a page and the files it loads always come from one build.

# The data packager writes a random id into the script at every link; an id made from the
# data itself takes its place, so a relink of the same sources is the same build.
file(SHA256 ${OUT}/ringmerge.data hd)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*" "\\1-\\2-\\3-\\4-\\5" uuid "${hd}")
file(READ ${OUT}/ringmerge.js js)
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${uuid}\"" js "${js}")
file(WRITE ${OUT}/ringmerge.js "${js}")
file(SHA256 ${OUT}/ringmerge.wasm h1)
file(SHA256 ${OUT}/ringmerge.js h2)
file(SHA256 ${OUT}/ringmerge.data h3)
file(GLOB page_files ${SRC}/*)
set(all "${h1}${h2}${h3}")
foreach(f ${page_files})
  file(SHA256 ${f} h)
  string(APPEND all "${h}")
endforeach()
string(SHA256 build "${all}")
string(SUBSTRING "${build}" 0 12 BUILD)

file(GLOB old LIST_DIRECTORIES true ${OUT}/b-*)
foreach(d ${old})
  if(NOT d STREQUAL "${OUT}/b-${BUILD}")
    file(REMOVE_RECURSE ${d})
  endif()
endforeach()
file(MAKE_DIRECTORY ${OUT}/b-${BUILD})
foreach(f ringmerge.wasm ringmerge.js ringmerge.data)
  file(RENAME ${OUT}/${f} ${OUT}/b-${BUILD}/${f})
endforeach()

set(VERSION ${VERSION})
foreach(f ${page_files})
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${OUT}/${name} @ONLY)
endforeach()
file(WRITE ${OUT}/build.txt "${BUILD}\n")
