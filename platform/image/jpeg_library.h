// libjpeg's headers. The Windows headers come first: the target's libjpeg
// takes its `boolean` from them (unsigned char, as it was built), while the
// native one defines its own. Output straight into A8R8G8B8 words needs
// libjpeg-turbo's extended colour spaces and a little-endian machine.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/d3d9_base.h"

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#if !defined(JCS_EXTENSIONS)
#error "libjpeg-turbo's extended colour spaces are needed"
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "JCS_EXT_BGRA is A8R8G8B8 only on little-endian machines"
#endif
