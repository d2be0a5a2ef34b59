// Memory that ends where an inaccessible page begins, for tests of what a routine must
// not read: a read of one byte past the end faults, and the test process dies with it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace testing_support {

// Two pages: the first readable and writable, the second (the guard) inaccessible.
class GuardedPage {
  public:
    GuardedPage() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        const bool guarded =
            base_ != nullptr && VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
#else
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* mapped =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
        const bool guarded = base_ != nullptr && mprotect(base_ + page_, page_, PROT_NONE) == 0;
#endif
        EXPECT_TRUE(guarded) << "no guard page";
    }
    ~GuardedPage() {
#ifdef _WIN32
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, 2 * page_);
#endif
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    // The first byte of the guard page.
    void* guard() const {
        return base_ + page_;
    }

    // The text, its terminating zero the last byte before the guard.
    char* Text(const char* text) {
        const size_t size = std::strlen(text) + 1;
        char* at = reinterpret_cast<char*>(base_ + page_ - size);
        std::memcpy(at, text, size);
        return at;
    }

    // count pointers, the last of them just before the guard.
    char** Pointers(char* const* pointers, size_t count) {
        char** at = reinterpret_cast<char**>(base_ + page_) - count;
        for (size_t i = 0; i < count; ++i) {
            at[i] = pointers[i];
        }
        return at;
    }

  private:
    size_t page_ = 0;
    uint8_t* base_ = nullptr;
};

}  // namespace testing_support
