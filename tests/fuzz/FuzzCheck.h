#pragma once
// The fuzz targets' own checks: a broken rule says where, then stops the run
// so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

[[noreturn]] inline void fail(const char* file, int line) {
    std::fprintf(stderr, "check failed at %s:%d\n", file, line);
    std::abort();
}

} // namespace fuzzcheck

#define check(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            fuzzcheck::fail(__FILE__, __LINE__);                                                   \
    } while (false)
