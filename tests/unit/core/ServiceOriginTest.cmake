# Run as `cmake -DSOURCE_DIR=<repo> -P ServiceOriginTest.cmake`: the configure
# step's origin check accepts https://host[:port], normalises it, and stops
# the configure with a clear error for anything else.
include(${SOURCE_DIR}/cmake/ServiceOrigin.cmake)

set(failures 0)
macro(expect_origin text origin host port)
  vesko_normalise_origin("${text}" GOT)
  if(NOT GOT_ORIGIN STREQUAL "${origin}" OR NOT GOT_HOST STREQUAL "${host}" OR NOT GOT_PORT STREQUAL "${port}")
    message(SEND_ERROR "\"${text}\" -> ${GOT_ORIGIN} ${GOT_HOST} ${GOT_PORT}, expected ${origin} ${host} ${port}")
  endif()
endmacro()

expect_origin("https://app.vesko.ai" "https://app.vesko.ai" "app.vesko.ai" 443)
expect_origin("HTTPS://App.Vesko.AI" "https://app.vesko.ai" "app.vesko.ai" 443)
expect_origin("https://app.vesko.ai:443" "https://app.vesko.ai" "app.vesko.ai" 443)
expect_origin("https://Staging.Vesko.ai:8443" "https://staging.vesko.ai:8443" "staging.vesko.ai" 8443)
expect_origin("https://localhost:0080" "https://localhost:80" "localhost" 80)
expect_origin("https://127.0.0.1:9000" "https://127.0.0.1:9000" "127.0.0.1" 9000)

# Each refusal runs in its own cmake process: a FATAL_ERROR ends the script.
foreach(bad
    "http://app.vesko.ai" "https://app.vesko.ai/" "https://app.vesko.ai/dashboard" "https://user@app.vesko.ai"
    "https://app.vesko.ai:" "https://app.vesko.ai:0" "https://app.vesko.ai:65536" "https://app.vesko.ai:123456"
    "https://app.vesko.ai:-1" "https://app..vesko.ai" "https://-app.vesko.ai" "https://app.vesko.ai."
    "https://app_vesko.ai" "https://app.vesko.ai?x" "https://app.vesko.ai#x" "https://[::1]" "app.vesko.ai" "")
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DTEXT=${bad}" -P ${CMAKE_CURRENT_LIST_DIR}/ServiceOriginOne.cmake
    RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  if(result EQUAL 0)
    message(SEND_ERROR "\"${bad}\" was accepted")
  elseif(NOT error MATCHES "VESKO_SERVICE_ORIGIN must be https://host or https://host:port")
    message(SEND_ERROR "\"${bad}\" was refused without the usage text: ${error}")
  endif()
endforeach()
