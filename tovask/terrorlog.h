#pragma once
// writeErrorLog: the record of data-loading failures for the people who prepare the game's data. It
// writes to "error.log" in the working folder only when that file already exists.
// debugTrace: the loaders' debug trace; the program writes it nowhere, tests may capture it.
#include <ctime>
#include <functional>
#include <string>

namespace Tovask {

void writeErrorLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

void debugTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void debugTrace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Test hooks. The clock gives the local time stamped on each line; the path replaces "error.log";
// resetErrorLogWraps starts a new run's counter.
void setErrorLogClock(std::function<std::tm()> clock);
void setErrorLogPath(const std::string& path);
void resetErrorLogWraps();

// Receives each formatted trace line while set (null stops the capture).
void setDebugTraceCapture(std::function<void(int level, const std::string& line)> capture);

}  // namespace Tovask
