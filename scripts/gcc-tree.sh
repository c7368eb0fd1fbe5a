# Sourced by scripts/run and scripts/test (and so by CI): `configure_gcc_tree` configures build/,
# the gcc tree they share, in its one configuration: with the tests and with warnings as errors.
# Each command then builds the targets it needs (scripts/run the target `programs`, everything but
# the tests; scripts/test everything), so that neither reconfigures the tree of the other.
# HVK_LEAN_BUILD=1 (CI) builds without debug information and without the compiler cache, whose
# lookups only cost time in a tree built once (a cold ccache miss costs about a third more than
# the compile itself; debug information about a quarter).
configure_gcc_tree() {
  local lean=()
  if [[ "${HVK_LEAN_BUILD:-0}" == 1 ]]; then
    lean=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
    export CCACHE_DISABLE=1
  fi
  cmake -S . -B build -G Ninja -DHVK_TESTS=ON -DHVK_WERROR=ON "${lean[@]}"
}
