# Sourced by the build scripts: when ccache is there, every configuration
# compiles through it, and paths inside the checkout are hashed relative to
# it, so that a fresh clone and the other build folders reuse the objects.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
    export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
    # The test programs use a precompiled GoogleTest header: without these,
    # ccache compiles every test file again instead of caching it.
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
