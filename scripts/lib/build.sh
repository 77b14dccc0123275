# The programs for the scripts (sourced, not run; $repo is the source tree):
#
#   sveltix_build_programs      # sets build to the build tree that holds them
#
# The release preset's tree, configured at first use and built (an up-to-date
# build is quick; a changed source tree is rebuilt). SVELTIX_BUILD_DIR names
# another build tree instead, whose programs are taken as they are: it must
# have been built.
sveltix_build_programs() {
  if [ -n "${SVELTIX_BUILD_DIR:-}" ]; then
    build=$SVELTIX_BUILD_DIR
    return 0
  fi
  build=$repo/build/release
  if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "Building the programs (release)..."
    (cd "$repo" && cmake --preset release >/dev/null)
  fi
  cmake --build "$build" --target sveltix eraser >/dev/null
}
