# Normalises one origin (-DTEXT=...); exits non-zero when it is refused.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/ServiceOrigin.cmake)
vesko_normalise_origin("${TEXT}" ONE)
