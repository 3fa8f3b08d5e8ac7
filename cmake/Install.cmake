# What `cmake --install BUILD --prefix P` puts in place and `cpack -G DEB` packs: vexora and
# modtool in P/bin, the host's own files in P/lib/vexora/ (the executable finds them from its
# own place, host/native/host_module.h, so the paths here are fixed and not the system's
# library folder), manual pages made from the --help texts, and a desktop entry with an icon
# made from the title logo.
set(SHOW_SHARE_DIR ${CMAKE_BINARY_DIR}/share)

install(TARGETS vexora modtool RUNTIME DESTINATION bin)
# The program file as built: it carries its own checks, which stripping would break.
install(FILES $<TARGET_FILE:vexora_dat> DESTINATION lib/vexora)
install(TARGETS video_recorder_module LIBRARY DESTINATION lib/vexora)

# The manual pages, from --help and --version by help2man.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(man_pages)
  foreach(page vexora modtool)
    if(page STREQUAL "vexora")
      set(what "a 1990s PC demo show on a virtual PC of its own")
    else()
      set(what "look at, trace and render MOD files through the show's music players")
    endif()
    set(man ${SHOW_SHARE_DIR}/man/man1/${page}.1)
    add_custom_command(OUTPUT ${man}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${SHOW_SHARE_DIR}/man/man1
      COMMAND ${HELP2MAN} --no-info --section=1 --name=${what}
              --output=${man} $<TARGET_FILE:${page}>
      DEPENDS ${page} VERBATIM)
    list(APPEND man_pages ${man})
  endforeach()
  install(FILES ${man_pages} DESTINATION share/man/man1)
else()
  message(WARNING "help2man is missing (scripts/install-deps.sh installs it): no manual pages")
endif()

# The icon: the show's own picture of its title logo at 2.7 s, at the monitor's shape.
set(icon ${SHOW_SHARE_DIR}/icons/vexora.png)
add_custom_command(OUTPUT ${icon}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SHOW_SHARE_DIR}/icons
  COMMAND $<TARGET_FILE:vexora> --headless --keys 4 --quiet --until 2.8 --aspect 4:3
          --screenshot 2.7=${SHOW_SHARE_DIR}/icons/logo.png
  COMMAND $<TARGET_FILE:make_icon> ${SHOW_SHARE_DIR}/icons/logo.png ${icon} 256
  DEPENDS vexora vexora_dat make_icon VERBATIM)
add_custom_target(install_files ALL DEPENDS ${man_pages} ${icon})
install(FILES ${icon} DESTINATION share/icons/hicolor/256x256/apps)
install(FILES ${CMAKE_SOURCE_DIR}/apps/vexora.desktop DESTINATION share/applications)

# The Debian package.
set(CPACK_PACKAGE_NAME vexora)
set(CPACK_PACKAGE_VENDOR "Vexora")
set(CPACK_PACKAGE_CONTACT "Vexora <vexora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "64k intro of the 1990s PC demo kind, with music, on a virtual PC")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Asks for the sound card on a text screen, starts a four-channel tracker module on an\n"
    "emulated Sound Blaster or Gravis UltraSound, and shows twenty scenes locked to the music.\n"
    "Plays in a window with sound, or headless into WAV, PNG and MP4 files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL is opened at run time (host/native/sdl_library.cpp), so the scan of the files cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
include(CPack)
