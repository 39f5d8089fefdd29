# The one place that sets warnings, exceptions, sanitizers and the build's path-independence for
# every target.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
if(QUORVEX_WERROR)
  add_compile_options(-Werror)
endif()
# Paths in the objects (debug info, __FILE__) read relative to the source and build roots, so two
# builds of one tree in different directories give the same binaries.
# The build directory's map comes last: it may lie inside the source tree, and the last match wins.
# The link takes them too: with link-time optimization the code is compiled there, in the build
# directory.
set(quorvex_prefix_maps -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
add_compile_options(${quorvex_prefix_maps})
add_link_options(${quorvex_prefix_maps})
if(QUORVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUORVEX_FUZZ)
  # Every library is instrumented for coverage; the targets add the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
