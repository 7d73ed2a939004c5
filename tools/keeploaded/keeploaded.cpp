// Preloaded into the client by the program runs of the AddressSanitizer tree (tests/support/
// keeploaded.h): no library is unloaded before the process ends. The software GL driver is unloaded
// when the program closes its display, and a block the driver never freed then carries no library
// name in the leak report at exit (only "<unknown module>"): the report can neither match it to
// scripts/lsan.supp nor tell it from the program's own. Kept loaded, the driver's leaks keep their
// names, and a leak of the program's still fails its run.

// Declared as glibc declares it (no exception leaves it); <dlfcn.h> is not included, whose
// declaration this definition replaces for the whole process.
extern "C" int dlclose(void*) noexcept {
    return 0;
}
