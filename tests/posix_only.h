// SPDX-License-Identifier: MIT
// A test of what only a POSIX system has (XDG folders, FIFOs, devices,
// permission bits, a POSIX shell) says so and is skipped on Windows.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#define GLYPH_POSIX_ONLY(why) GTEST_SKIP() << "POSIX only: " << (why)
#else
#define GLYPH_POSIX_ONLY(why) static_cast<void>(0)
#endif
