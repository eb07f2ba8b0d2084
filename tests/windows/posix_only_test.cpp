// SPDX-License-Identifier: MIT
// faults_test.cpp, os_files_test.cpp and output_files_test.cpp are made of what a POSIX system
// has: system calls made to fail by interposing them, /dev/full and other
// devices, FIFOs, symbolic links, permission bits, forked copies and a POSIX
// shell around the program. The Windows build leaves them out and says so
// here; windows_files_test.cpp holds the Windows cases of the same faults.
#include <gtest/gtest.h>

TEST(FaultsTest, PosixOnly) {
    GTEST_SKIP() << "POSIX only: faults_test.cpp (interposed system calls, /dev/full, FIFOs, "
                    "links, permission bits, fork, a POSIX shell)";
}

TEST(OutputFilesTest, PosixOnly) {
    GTEST_SKIP() << "POSIX only: output_files_test.cpp (devices, FIFOs, links, permission bits, "
                    "a POSIX shell)";
}

TEST(ReadFileTest, PosixOnly) {
    GTEST_SKIP() << "POSIX only: os_files_test.cpp (FIFOs, endless devices, XDG folders)";
}
