# Cross build for the appliance's 32-bit ARM board; tests run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard")
# -Wno-psabi: GCC's notes on an ABI change of GCC 7 concern no code built here.
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard -Wno-psabi")
# The C and C++ runtime come with the cross toolchain; every other library comes from the
# overlay root that scripts/install-deps unpacks from Debian's armhf packages.
set(KVR_ARMHF_SYSROOT /usr/arm-linux-gnueabihf)
set(KVR_ARMHF_OVERLAY ${CMAKE_CURRENT_LIST_DIR}/../build/armhf-sysroot CACHE PATH
    "Root unpacked from the armhf packages by scripts/install-deps")
get_filename_component(KVR_ARMHF_OVERLAY ${KVR_ARMHF_OVERLAY} ABSOLUTE)
set(KVR_ARMHF_LIBDIRS ${KVR_ARMHF_OVERLAY}/usr/lib/arm-linux-gnueabihf ${KVR_ARMHF_OVERLAY}/lib/arm-linux-gnueabihf)
list(JOIN KVR_ARMHF_LIBDIRS ":" kvr_armhf_libpath)

# pkg-config reads only the armhf .pc files and prefixes their paths with the overlay.
set(ENV{PKG_CONFIG_LIBDIR} "${KVR_ARMHF_OVERLAY}/usr/lib/arm-linux-gnueabihf/pkgconfig:${KVR_ARMHF_OVERLAY}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KVR_ARMHF_OVERLAY}")
set(ENV{PKG_CONFIG_PATH} "")

# The emulator runs every armhf program of the build: generators, tests, and the programs
# tests start. The guest's loader finds the overlay's libraries; user-mode qemu cannot run
# GStreamer's armhf plug-in scanner, so the registry is built in-process, and the plug-in
# path holds only the armhf elements the programs use (scanning every plug-in under
# emulation costs seconds a process).
set(KVR_ARMHF_GST_PLUGINS ${CMAKE_BINARY_DIR}/armhf-gst-plugins)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${KVR_ARMHF_SYSROOT}
    -E LD_LIBRARY_PATH=${kvr_armhf_libpath} -E GST_REGISTRY_FORK=no
    -E GST_PLUGIN_SYSTEM_PATH_1_0=${KVR_ARMHF_GST_PLUGINS})
set(CMAKE_FIND_ROOT_PATH ${KVR_ARMHF_SYSROOT} ${KVR_ARMHF_OVERLAY})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(KVR_BUILD_BENCH OFF CACHE BOOL "" FORCE)
