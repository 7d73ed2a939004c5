#pragma once
// GObject: the root of every shared engine object (scene nodes, drawables, render states, cameras):
// a reference count, a name and a virtual print.
//
// Counting rules: a holder calls ref() when it takes the object and unref() when it lets go. unref()
// never deletes: the holder that brings the count to 0 decides about deletion. Releasing an object
// whose count is already 0 is an assertion failure.
#include "tovask/tassert.h"

#include <ostream>
#include <string>

namespace Vantrel {

class GObject {
public:
    GObject() = default;
    GObject(const GObject&) = delete;
    GObject& operator=(const GObject&) = delete;
    // Deleting an object that is still counted writes a warning with its printout to the standard
    // output; the object is destroyed regardless.
    virtual ~GObject();

    // One line per field, each starting with `indent`; subclasses write their base's lines first.
    virtual void print(std::ostream& out, const char* indent) const;

    void ref() { ++refCount_; }
    void unref() {
        if (refCount_ == 0) {
            ::Tovask::assertHook();
            ::Tovask::assertionFailed(__FILE__, __LINE__, "ref_count != 0");
        }
        --refCount_;
    }
    int getRefCount() const { return refCount_; }

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    // The unqualified class name of the object, for print.
    const char* getTypeName() const;

private:
    int refCount_ = 0;
    std::string name_;
};

}  // namespace Vantrel
