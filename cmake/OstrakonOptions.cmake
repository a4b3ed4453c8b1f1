# Flags and Qt defines shared by every target of the project. Third-party headers are
# included as system headers so that warnings-as-errors applies to our own code only.
add_library(ostrakon_options INTERFACE)
target_compile_features(ostrakon_options INTERFACE cxx_std_20)
target_include_directories(ostrakon_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(ostrakon_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-error=deprecated-declarations
  # Warnings fail the build, except in the fuzzing build, which uses another compiler.
  $<$<NOT:$<BOOL:${OSTRAKON_FUZZ}>>:-Werror>
  # g++ 12 reports lambdas captured in coroutine frames as having no linkage.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>
  # g++ 12 at -O2/-O3 reports impossible sizes inside libstdc++ (GCC bug 105329
  # and relatives); they stay visible as warnings but do not fail the build.
  -Wno-error=stringop-overflow -Wno-error=restrict -Wno-error=array-bounds)
target_compile_definitions(ostrakon_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  QT_USE_QSTRINGBUILDER
  JSON_USE_IMPLICIT_CONVERSIONS=0)

if(OSTRAKON_FUZZ)
  # Every library is instrumented for the fuzzer's coverage; the harnesses link its driver.
  target_compile_options(ostrakon_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined
    # clang 14 cannot emit the function-type check of coroutines under coverage
    # ("Cannot represent a difference across sections").
    -fno-sanitize=function)
  target_link_options(ostrakon_options INTERFACE -fsanitize=address,undefined)
elseif(OSTRAKON_SANITIZE)
  target_compile_options(ostrakon_options INTERFACE
    -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow,float-divide-by-zero)
  target_link_options(ostrakon_options INTERFACE -fsanitize=address,undefined)
endif()

# Compile-time helpers: precompiled headers of the heavy Qt and JSON headers, unity builds.
function(ostrakon_speed_up target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()
