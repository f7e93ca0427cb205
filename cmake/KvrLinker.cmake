# Links with lld where the compiler can use it: a sanitizer test program links in half of
# bfd's CPU time or less, and a checking build links some 140 programs. One thread per link:
# the build runs links beside other jobs, and lld's threads cost more CPU than they save.
# A cross gcc looks for ld.lld only under its own prefix, so every gcc is pointed (-B) at a
# directory that holds just that name.
option(KVR_LLD "Link with lld (ld.lld) instead of the compiler's default linker" ON)
if(NOT KVR_LLD)
  return()
endif()
find_program(KVR_LLD_PROGRAM ld.lld)
if(NOT KVR_LLD_PROGRAM)
  message(STATUS "ld.lld not found: linking with the compiler's default linker")
  return()
endif()
set(kvr_lld_dir ${CMAKE_BINARY_DIR}/lld)
file(MAKE_DIRECTORY ${kvr_lld_dir})
file(CREATE_LINK ${KVR_LLD_PROGRAM} ${kvr_lld_dir}/ld.lld SYMBOLIC)
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -B${kvr_lld_dir} -fuse-ld=lld)
check_cxx_source_compiles("int main() { return 0; }" KVR_LLD_WORKS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(KVR_LLD_WORKS)
  add_link_options(-B${kvr_lld_dir} -fuse-ld=lld LINKER:--threads=1)
else()
  message(STATUS "${CMAKE_CXX_COMPILER} cannot link with lld: linking with its default linker")
endif()
