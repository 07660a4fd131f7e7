# lv_discover_tests(TARGET [LABELS label...] [TIMEOUT seconds] [ENVIRONMENT var=value...]
#                   [ENVIRONMENT_MODIFICATION op...])
# The GoogleTest cases of a test program as CTest tests, found when the tests run, with these
# properties. gtest_discover_tests' own PROPERTIES flattens every list: the second variable of an
# ENVIRONMENT took the place of the next property's name, so that LC_ALL was never set and the
# TIMEOUT after it was lost. Here a script of ours, which CTest reads after the discovered tests,
# sets the properties test by test. It takes the names from the add_test() lines the discovery
# wrote, not from the list it leaves behind, which loses parts of parameterised names in square
# brackets ("template [xX#]"); for the same reason the brackets are set aside while the file is
# cut into lines.
function(lv_discover_tests target)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;ENVIRONMENT;ENVIRONMENT_MODIFICATION" ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST)
  get_property(counter TARGET ${target} PROPERTY CTEST_DISCOVERED_TEST_COUNTER)
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}[${counter}]_tests.cmake")
  set(properties "")
  foreach(name IN ITEMS LABELS TIMEOUT ENVIRONMENT ENVIRONMENT_MODIFICATION)
    if(DEFINED T_${name})
      string(APPEND properties " ${name} [==[${T_${name}}]==]")
    endif()
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${script}
       "if(EXISTS [==[${tests_file}]==])\n"
       "  file(READ [==[${tests_file}]==] lv_text)\n"
       "  string(REPLACE \"[\" \"<lv-open>\" lv_text \"\${lv_text}\")\n"
       "  string(REPLACE \"]\" \"<lv-close>\" lv_text \"\${lv_text}\")\n"
       "  string(REPLACE \";\" \"<lv-semicolon>\" lv_text \"\${lv_text}\")\n"
       "  string(REPLACE \"\\n\" \";\" lv_lines \"\${lv_text}\")\n"
       "  foreach(lv_line IN LISTS lv_lines)\n"
       "    if(lv_line MATCHES \"^add_test\\\\(<lv-open>=<lv-open>(.*)<lv-close>=<lv-close> \")\n"
       "      set(lv_name \"\${CMAKE_MATCH_1}\")\n"
       "      string(REPLACE \"<lv-open>\" \"[\" lv_name \"\${lv_name}\")\n"
       "      string(REPLACE \"<lv-close>\" \"]\" lv_name \"\${lv_name}\")\n"
       "      string(REPLACE \"<lv-semicolon>\" \";\" lv_name \"\${lv_name}\")\n"
       "      set_tests_properties(\"\${lv_name}\" PROPERTIES${properties})\n"
       "    endif()\n"
       "  endforeach()\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
