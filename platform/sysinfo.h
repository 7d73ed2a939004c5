#pragma once
// What the machine offers, read from /proc: the processor clock and the memory available now.
#include <cstdint>
#include <string>

namespace Platform {

// The first "cpu MHz" of the cpuinfo text, rounded; 0 when there is none.
uint32_t processorMhzFromCpuinfo(const std::string& text);
// MemAvailable (else MemFree) of the meminfo text, in bytes; 0 when there is none.
uint64_t availableMemoryFromMeminfo(const std::string& text);

// The same read from /proc/cpuinfo and /proc/meminfo; 0 when unreadable.
uint32_t processorMhz();
uint64_t availableMemoryBytes();

}  // namespace Platform
