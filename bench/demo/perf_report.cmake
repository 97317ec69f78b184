# The performance report: the real show under a timing layer, its figures
# given as ratios to the music's decode time, the frame period and the decoded
# music's size. Run it through perf_report.sh.
pkg_check_modules(PERF_REPORT REQUIRED IMPORTED_TARGET gl vorbisfile)
add_executable(orvalline_perf_report ${CMAKE_CURRENT_LIST_DIR}/perf_report.cpp ${SHOW_MEDIA_SOURCE})
# audio_fixtures: the reference decode that the yardstick times.
target_link_libraries(orvalline_perf_report PRIVATE show_core audio_fixtures PkgConfig::PERF_REPORT)
target_include_directories(orvalline_perf_report PRIVATE ${PROJECT_SOURCE_DIR}/demo)
embed_files(orvalline_perf_report HEADER show_media.h FILES ${SHOW_MEDIA})
