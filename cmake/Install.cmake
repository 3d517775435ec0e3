# Installing the two programs as desktop programs (README: "Installing"):
#
#   cmake --install build --prefix P      P/bin/zelmarin, P/bin/zel2tqx (src/CMakeLists.txt),
#                                         P/share/zelmarin (resources/ and the music font),
#                                         P/share/applications (a desktop entry each),
#                                         P/share/icons/hicolor (scalable SVG and PNG sizes),
#                                         P/share/mime/packages/zelmarin.xml (the file types)
#   cd build && cpack -G DEB              the same as a Debian package with prefix /usr
#
# The programs find their data from their own folder (framework/Paths.h), so the prefix can be
# moved as a whole; the build folder keeps working as it does without an install.
include(GNUInstallDirs)

# The data folder: the program's own data as the source tree's resources/ holds it (the desktop
# entries, file types and icons among it: a program that runs without a system install writes
# them into the user's data home from there), and the music font the set-up fetched.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${ZEL_INSTALL_DATA_DIR})
install(FILES ${CMAKE_BINARY_DIR}/fonts/Bravura.otf ${CMAKE_BINARY_DIR}/fonts/Bravura-LICENSE.txt
        DESTINATION ${ZEL_INSTALL_DATA_DIR}/fonts)

set(zel_desktop_dir ${CMAKE_SOURCE_DIR}/resources/desktop)
install(FILES ${zel_desktop_dir}/zelmarin.desktop ${zel_desktop_dir}/zel2tqx.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${zel_desktop_dir}/zelmarin.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# Icons of the hicolor theme: each drawn once as SVG, the PNG sizes made from it in the build.
set(zel_icons apps/zelmarin apps/zel2tqx mimetypes/application-x-zelmarin-score)
set(zel_icon_sizes 16 24 32 48 64 128 256)
set(zel_hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
find_program(ZEL_RSVG_CONVERT rsvg-convert)
if(NOT ZEL_RSVG_CONVERT)
  message(WARNING "rsvg-convert (package librsvg2-bin, scripts/setup.sh installs it) is missing: "
                  "the icons are installed as SVG only")
endif()
set(zel_icon_pngs "")
foreach(icon ${zel_icons})
  get_filename_component(context ${icon} DIRECTORY)
  get_filename_component(name ${icon} NAME)
  set(svg ${zel_desktop_dir}/icons/${name}.svg)
  install(FILES ${svg} DESTINATION ${zel_hicolor}/scalable/${context})
  if(ZEL_RSVG_CONVERT)
    foreach(size ${zel_icon_sizes})
      set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${context}/${name}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${context}
        COMMAND ${ZEL_RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio --output=${png} ${svg}
        DEPENDS ${svg}
        COMMENT "Icon ${name} at ${size}x${size}"
        VERBATIM)
      list(APPEND zel_icon_pngs ${png})
      install(FILES ${png} DESTINATION ${zel_hicolor}/${size}x${size}/${context})
    endforeach()
  endif()
endforeach()
add_custom_target(zel_icons ALL DEPENDS ${zel_icon_pngs})

# The Debian package: the same install under /usr, depending on the run-time packages of what
# scripts/setup.sh installs to build (Qt 6 with its platform plugins, SVG and translations,
# ALSA, RtMidi, FluidSynth with its General MIDI sound font, lilv and suil for the LV2 plug-ins,
# JACK, zlib and the text faces).
set(CPACK_PACKAGE_NAME zelmarin)
set(CPACK_PACKAGE_VENDOR Harrowick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "乐谱编辑器，内含 MIDI 音序器，附简谱转换程序 Zel2tqx")
set(CPACK_PACKAGE_DESCRIPTION
    "Zelmarin 在打印页面上编写乐谱，用 MIDI 音序器播放，并打印、提取分谱、导入导出 MIDI 文件。\nZel2tqx 把乐谱转换成符头带简谱数字的副本。")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zelmarin developers <zelmarin@harrowick.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(zel_qt_min ${Qt6_VERSION})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= ${zel_qt_min}), libqt6gui6 (>= ${zel_qt_min}), libqt6widgets6 (>= ${zel_qt_min}), libqt6printsupport6 (>= ${zel_qt_min}), libqt6svg6 (>= ${zel_qt_min}), qt6-qpa-plugins, qt6-translations-l10n, libasound2, librtmidi6, libfluidsynth3, liblilv-0-0, libsuil-0-0, libx11-6, libpugixml1v5, libjack-jackd2-0 | libjack-0.125, zlib1g, fonts-dejavu-core, fonts-wqy-microhei, libc6, libstdc++6, libgcc-s1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "jackd2")
include(CPack)
