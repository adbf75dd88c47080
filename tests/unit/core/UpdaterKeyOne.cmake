# Checks one key text (-DTEXT=...); exits non-zero when it is refused.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/UpdaterKey.cmake)
vesko_check_updater_key("${TEXT}")
