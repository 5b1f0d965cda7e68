# The fonts the tests and the fuzz targets that draw text see, and nothing else (see tests/font_test_config.h).
find_file(ZARV_TEST_FONT_DEJAVU_SANS DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED)
find_file(ZARV_TEST_FONT_IPA_GOTHIC ipag.ttf PATHS /usr/share/fonts/opentype/ipafont-gothic REQUIRED)
find_file(ZARV_TEST_FONT_IPA_PGOTHIC ipagp.ttf PATHS /usr/share/fonts/opentype/ipafont-gothic REQUIRED)
# A binary that draws text names these font files and the alias file.
function(zarv_test_fonts target)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE
      ZARV_TEST_FONT_DEJAVU_SANS="${ZARV_TEST_FONT_DEJAVU_SANS}"
      ZARV_TEST_FONT_IPA_GOTHIC="${ZARV_TEST_FONT_IPA_GOTHIC}"
      ZARV_TEST_FONT_IPA_PGOTHIC="${ZARV_TEST_FONT_IPA_PGOTHIC}"
      ZARV_FONT_ALIAS_FILE="${PROJECT_SOURCE_DIR}/platform/gdi/font_aliases.conf")
  endif()
endfunction()
