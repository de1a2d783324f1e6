# The browser build (Emscripten). The libraries come from tools/web.sh, built from Debian's
# sources into RINGMERGE_WEB_DEPS; the page is assembled into RINGMERGE_WEB_OUT.
set(RINGMERGE_WEB_DEPS "" CACHE PATH "Prefix holding SDL2, SDL2_ttf, FreeType, SDL2_mixer, SDL2_image")
set(RINGMERGE_WEB_OUT "${CMAKE_BINARY_DIR}/page" CACHE PATH "Folder the page is written to")
if(NOT RINGMERGE_WEB_DEPS)
  message(FATAL_ERROR "RINGMERGE_WEB_DEPS is not set: build through tools/web.sh")
endif()

# The desktop forms of the platform pieces; their browser forms live in engine/web and sdk/web.
set(RINGMERGE_DESKTOP_ONLY
  "^${CMAKE_SOURCE_DIR}/engine/media/MediaModule\\.cpp$|/engine/render/Font\\.cpp$|/engine/Url\\.cpp$|/engine/RunLoop\\.cpp$|/engine/audio/OpenAudio\\.cpp$|/sdk/Http\\.cpp$|/engine/Module\\.cpp$")

# C++ exceptions are caught (JSON readers, start-up errors).
set(web_flags -sDISABLE_EXCEPTION_CATCHING=0)
add_compile_options(${web_flags} "SHELL:-include ${CMAKE_SOURCE_DIR}/web/compat/ShortestDouble.h")
add_link_options(${web_flags})

set(web_lib ${RINGMERGE_WEB_DEPS}/lib)
add_library(web_sdl2 INTERFACE)
target_include_directories(web_sdl2 SYSTEM INTERFACE ${RINGMERGE_WEB_DEPS}/include/SDL2
  ${RINGMERGE_WEB_DEPS}/include)
target_link_libraries(web_sdl2 INTERFACE ${web_lib}/libSDL2_ttf.a ${web_lib}/libfreetype.a
  ${web_lib}/libSDL2_mixer.a ${web_lib}/libSDL2_image.a ${web_lib}/libSDL2.a)
# SDL's audio code calls these page helpers, which emscripten includes only when asked.
target_link_options(web_sdl2 INTERFACE
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/compat/library-funcs.json)
add_library(PkgConfig::SDL2 ALIAS web_sdl2)
add_library(web_none INTERFACE)  # what the desktop takes from fontconfig, libcurl, FFmpeg
add_library(PkgConfig::FONTCONFIG ALIAS web_none)
add_library(PkgConfig::CURL ALIAS web_none)
add_library(PkgConfig::FFMPEG ALIAS web_none)
add_library(Threads::Threads ALIAS web_none)
# nlohmann-json is headers only: Debian's copy, without the rest of the host's include folder.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/web-include)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/web-include/nlohmann SYMBOLIC)
add_library(web_json INTERFACE)
target_include_directories(web_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/web-include)
add_library(nlohmann_json::nlohmann_json ALIAS web_json)

# The build-time tools run under node with the real file system.
# Synchronous start: node has a fetch of its own that this emscripten mistakes for a browser.
set(web_tool_flags -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sWASM_ASYNC_COMPILATION=0)

function(ringmerge_web_page)
  set(out ${RINGMERGE_WEB_OUT})
  target_link_options(ringmerge_clips PRIVATE ${web_tool_flags})

  # The intro is drawn live by the same art code the desktop build encodes.
  add_library(rm_intro_art STATIC app/intro/IntroArt.cpp)
  target_include_directories(rm_intro_art PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(rm_intro_art PUBLIC rm_game)

  add_executable(ringmerge app/main.cpp web/IntroClip.cpp web/TestHook.cpp web/PageRecorder.cpp)
  target_link_libraries(ringmerge PRIVATE rm_app rm_intro_art)
  set(fonts /usr/share/fonts/truetype/dejavu)
  target_link_options(ringmerge PRIVATE
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sFETCH=1 -lidbfs.js
    -sEXPORTED_RUNTIME_METHODS=FS,IDBFS,addRunDependency,removeRunDependency,UTF8ToString
    -sENVIRONMENT=web
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/data/constants.json@/game/data/constants.json"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/data/ads.json@/game/data/ads.json"
    "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@/game/fonts/DejaVuSans.ttf"
    "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@/game/fonts/DejaVuSans-Bold.ttf")
  set_target_properties(ringmerge PROPERTIES SUFFIX ".js")

  # The bare SDL2 page the game's first frame is measured against.
  add_executable(ringmerge_bare web/bare.cpp)
  target_include_directories(ringmerge_bare PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(ringmerge_bare PRIVATE web_sdl2)
  target_link_options(ringmerge_bare PRIVATE -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web)
  set_target_properties(ringmerge_bare PROPERTIES SUFFIX ".js")

  # Icons drawn by our own code.
  add_executable(ringmerge_icons web/MakeIcons.cpp)
  target_link_libraries(ringmerge_icons PRIVATE rm_intro_art)
  target_link_options(ringmerge_icons PRIVATE ${web_tool_flags})

  file(GLOB page_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/page/*)
  add_custom_command(OUTPUT ${out}/index.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/icons ${out}/bare
    COMMAND ringmerge_icons ${out}/icons
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:ringmerge>/ringmerge.js
      $<TARGET_FILE_DIR:ringmerge>/ringmerge.wasm $<TARGET_FILE_DIR:ringmerge>/ringmerge.data ${out}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:ringmerge>/ringmerge_bare.js
      $<TARGET_FILE_DIR:ringmerge>/ringmerge_bare.wasm ${out}/bare
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/bare.html ${out}/bare/index.html
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DSRC=${CMAKE_SOURCE_DIR}/web/page
      -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/web/Assemble.cmake
    DEPENDS ringmerge ringmerge_bare ringmerge_icons ${page_srcs} ${CMAKE_SOURCE_DIR}/web/bare.html
      ${CMAKE_SOURCE_DIR}/web/Assemble.cmake
    COMMENT "Assembling the page")
  add_custom_target(web_page ALL DEPENDS ${out}/index.html)
endfunction()
