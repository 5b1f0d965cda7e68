# The generated minimal test game, from its readable source tests/fixtures/testgame/game.json:
#   <build>/testgame/loose/Data/...                      the game folder with loose files
#   <build>/testgame/whole/Data.zarv                     the whole data folder packed
#   <build>/testgame/parts/Data/{BasicData,MapData}.zarv  the data folder's subfolders packed
set(ZARV_TESTGAME_SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/testgame/game.json)
set(ZARV_TESTGAME_DIR ${PROJECT_BINARY_DIR}/testgame)
add_custom_command(OUTPUT ${ZARV_TESTGAME_DIR}/stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZARV_TESTGAME_DIR}/loose ${ZARV_TESTGAME_DIR}/whole ${ZARV_TESTGAME_DIR}/parts
  COMMAND zarv-data make-game ${ZARV_TESTGAME_SOURCE} ${ZARV_TESTGAME_DIR}/loose
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZARV_TESTGAME_DIR}/whole ${ZARV_TESTGAME_DIR}/parts/Data
  COMMAND zarv-archive pack ${ZARV_TESTGAME_DIR}/loose/Data ${ZARV_TESTGAME_DIR}/whole/Data.zarv
  COMMAND zarv-archive pack ${ZARV_TESTGAME_DIR}/loose/Data/BasicData ${ZARV_TESTGAME_DIR}/parts/Data/BasicData.zarv
  COMMAND zarv-archive pack ${ZARV_TESTGAME_DIR}/loose/Data/MapData ${ZARV_TESTGAME_DIR}/parts/Data/MapData.zarv
  COMMAND ${CMAKE_COMMAND} -E touch ${ZARV_TESTGAME_DIR}/stamp
  DEPENDS zarv-data zarv-archive ${ZARV_TESTGAME_SOURCE}
  COMMENT "Building the test game"
  VERBATIM)
add_custom_target(zarv_testgame ALL DEPENDS ${ZARV_TESTGAME_DIR}/stamp)

# The tools tests read the test game: build it before them (test targets are made after the tools).
function(zarv_testgame_after_tests)
  if(TARGET test_tools)
    add_dependencies(test_tools zarv_testgame)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zarv_testgame_after_tests)

# A game made from one readable source into <build>/<name>/Data/..., rebuilt when the source or the kit changes;
# its target is zarv_<name>.
function(zarv_kit_game name source description)
  set(dir ${PROJECT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${dir}/stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}/Data
    COMMAND zarv-data make-game ${source} ${dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/stamp
    DEPENDS zarv-data ${source}
    COMMENT "Building the ${description}"
    VERBATIM)
  add_custom_target(zarv_${name} ALL DEPENDS ${dir}/stamp)
endfunction()

# The event game (tests/fixtures/eventgame/game.json): one map whose auto-run event places, scrolls, shakes and
# changes tiles, with coloured cell images.
zarv_kit_game(eventgame ${PROJECT_SOURCE_DIR}/tests/fixtures/eventgame/game.json "event game")

# The sound game (tests/fixtures/soundgame/game.json): one map whose auto-run event plays a Vorbis BGM with loop
# comments, a looping WAVE BGS, two sound effects and a MIDI piece, all made at build time.
zarv_kit_game(soundgame ${PROJECT_SOURCE_DIR}/tests/fixtures/soundgame/game.json "sound game")

# The scene game (tests/fixtures/scenegame/game.json): one map whose auto-run event shows pictures in every blend,
# rotated and zoomed, with alpha and from a 24-bit BMP, through the image filters, two movies, boxes, a gauge, a fog
# band in the multiply blend, a message and a rule transition; the cross-renderer run test plays it in software and
# on the devices.
zarv_kit_game(scenegame ${PROJECT_SOURCE_DIR}/tests/fixtures/scenegame/game.json "scene game")
