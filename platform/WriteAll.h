#pragma once
// Writing a whole buffer to a descriptor, retried when a signal interrupts
// it. Only system calls and the caller's memory: safe in a child between fork
// (or vfork) and exec, and in a signal handler.
#include <cstddef>

namespace orv {

// Write all `size` bytes to fd. False when a write fails (other than by an
// interrupting signal) or writes nothing.
bool WriteAll(int fd, const void* data, std::size_t size) noexcept;

// The same through send(): a socket whose reader has gone gives false, never
// a SIGPIPE.
bool SendAll(int fd, const void* data, std::size_t size) noexcept;

} // namespace orv
