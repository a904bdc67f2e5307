# The X11 window test reads windows back through Xlib itself, and keeps their contents off the
# screen with the Composite extension.
if(TARGET display_x11_test)
  pkg_check_modules(XCOMPOSITE REQUIRED IMPORTED_TARGET xcomposite)
  target_link_libraries(display_x11_test PRIVATE PkgConfig::X11 PkgConfig::XCOMPOSITE)
  # Once more on a server of its own without shared memory, so that the plain XPutImage path
  # is compared pixel for pixel too. Skipped where Xvfb is missing.
  add_test(NAME display_x11_without_shm
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display_private_xvfb.sh -extension MIT-SHM --
                   ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:display_x11_test>)
  set_tests_properties(display_x11_without_shm PROPERTIES LABELS display_x11_test SKIP_RETURN_CODE 77)
endif()

# The viewer shows a picture once; it exits with 2 when there is no display to show it on.
if(KQ_BUILD_TOOLS)  # the tools are added after the tests
  add_test(NAME display_kqview_once
           COMMAND kqview --once --size 160x120 ${CMAKE_CURRENT_SOURCE_DIR}/data/display/testcard.png)
  set_tests_properties(display_kqview_once PROPERTIES LABELS display SKIP_RETURN_CODE 2
                       PASS_REGULAR_EXPRESSION "80 x 60 shown in a 160 x 120 window")
endif()
