/*
 * Provides the diagnostics of counted objects: the class name, the field printout and the warning
 * for a deletion while references remain. The printout gets its type line from getTypeName(),
 * which looks up the dynamic type in a process-wide name cache guarded by a mutex.
 */
#include "vantrel/vGObject.h"

#include "tovask/tlog.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <unordered_map>

namespace Vantrel {

namespace {

// Demangled names are made once per class and kept for the life of the process.
const char* unqualifiedName(const std::type_info& type) {
    static std::mutex lock;
    // Never deleted, so the returned names outlast the destruction of statics at exit.
    static std::unordered_map<const std::type_info*, std::string>* names =
        new std::unordered_map<const std::type_info*, std::string>();
    std::lock_guard<std::mutex> hold(lock);
    auto found = names->find(&type);
    if (found != names->end()) return found->second.c_str();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // If demangling fails, the mangled name is stored instead.
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    std::string::size_type colon = name.rfind("::");
    // For "Vantrel::GObject" the last "::" is at 7, so 9 characters go and "GObject" remains.
    if (colon != std::string::npos) name.erase(0, colon + 2);
    // The pointer stays valid after the lock is released: a rehash does not move the map's
    // elements.
    return names->emplace(&type, name).first->second.c_str();
}

}  // namespace

GObject::~GObject() {
    if (refCount_ != 0) {
        std::ostream& out = Tovask::standardOutput();
        out << "warning: deleting GObject at " << static_cast<const void*>(this)
            << " with count = " << refCount_ << '\n';
        out << "<\n";
        // Derived parts are already destroyed here, so this call runs GObject's own print and the
        // type line reads GObject.
        print(out, " ");
        out << ">\n";
    }
}

const char* GObject::getTypeName() const {
    return unqualifiedName(typeid(*this));
}

void GObject::print(std::ostream& out, const char* indent) const {
    out << indent << "Type: " << getTypeName() << '\n';
    out << indent << "Node address: " << static_cast<const void*>(this) << '\n';
    out << indent << "Reference count = " << refCount_ << '\n';
    out << indent << "name = " << name_ << '\n';
}

}  // namespace Vantrel
