# Run as `cmake -DSOURCE_DIR=<repo> -P UpdaterKeyTest.cmake`: the configure
# step accepts a minisign public-key file and stops on anything the updater
# could not use.
include(${SOURCE_DIR}/cmake/UpdaterKey.cmake)

vesko_check_updater_key("dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzA5MjEwRUJERjlFMThEMQpSV1RSR0o3ZjZ4Q1NjTUQ0TENaOG1UeFloU0s5OXNianRsWGhycjdQMkhmcER1QWwvbzBiQm16cAo=")

# Each refusal runs in its own cmake process: a FATAL_ERROR ends the script.
foreach(bad
    "not base64!"
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzA5MjEwRUJERjlFMThEMQo="
    "bWluaXNpZ24gcHVibGljIGtleSA3MDkyMTBFQkRGOUUxOEQxClJXVFJHSjdmNnhDU2NNRDRMQ1o4bVR4WWhTSzk5c2JqdGxYaHJyN1AySGZwRHVBbC9vMGJCbXpwCg=="
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzA5MjEwRUJERjlFMThEMgpSV1RSR0o3ZjZ4Q1NjTUQ0TENaOG1UeFloU0s5OXNianRsWGhycjdQMkhmcER1QWwvbzBiQm16cAo="
    "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldUUkdKN2Y2eENTY01ENExDWjhtVHhZaFNLOTlzYmp0bFhocnI3UDJIZnBEdUFsL28wYkJnPT0K"
    "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUlhUUkdKN2Y2eENTY01ENExDWjhtVHhZaFNLOTlzYmp0bFhocnI3UDJIZnBEdUFsL28wYkJtenAK")
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DTEXT=${bad}" -P ${CMAKE_CURRENT_LIST_DIR}/UpdaterKeyOne.cmake
    RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  if(result EQUAL 0)
    message(SEND_ERROR "\"${bad}\" was accepted")
  elseif(NOT error MATCHES "VESKO_UPDATER_PUBKEY must be the Base64 text of a minisign public-key file")
    message(SEND_ERROR "\"${bad}\" was refused without the usage text: ${error}")
  endif()
endforeach()
