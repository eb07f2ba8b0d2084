// SPDX-License-Identifier: MIT
// The file checks an ordinary user meets, for the tests of refused reads and
// writes, also when the tests run as root: root's two overrides of the
// permission bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) are taken out of
// this thread's effective set for the guard's lifetime and put back after.
// They stay in the permitted set, so nothing else of the process changes.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace glyph::test {

class AsOrdinaryUser {
  public:
    AsOrdinaryUser() {
        if (::geteuid() != 0) {
            holds_ = true;
            return;
        }
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            why_ = std::string("capget: ") + std::strerror(errno);
            return;
        }
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (::syscall(SYS_capset, &header_, lowered) != 0) {
            why_ = std::string("capset: ") + std::strerror(errno);
            return;
        }
        lowered_ = true;
        holds_ = true;
    }
    ~AsOrdinaryUser() {
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

    // Whether permission bits now hold for this thread; why not otherwise.
    bool holds() const { return holds_; }
    const std::string& whyNot() const { return why_; }

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
    bool holds_ = false;
    std::string why_;
};

} // namespace glyph::test
