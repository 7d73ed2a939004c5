#pragma once
// GVector: the engine's growable array for every list of the scene graph (a node's parents, a group's
// children, a geode's geometries, ...). It owns only its storage block, never what the elements point
// to. Storage comes from the C heap and grows and shrinks in whole multiples of the growth step, so
// lists rebuilt every frame do not reallocate on every append; elements move as raw bytes.
//
// Slots between count() and capacity() hold unspecified values; growing does not clear them.
#include "tovask/tassert.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

// Index violations are assertion failures naming this header and the violated condition.
#define VANTREL_GVECTOR_CHECK(cond, text)                        \
    do {                                                         \
        if (!(cond)) {                                           \
            ::Tovask::assertHook();                              \
            ::Tovask::assertionFailed(__FILE__, __LINE__, text); \
        }                                                        \
    } while (0)

namespace Vantrel {

template <typename T>
class GVector {
    static_assert(std::is_trivially_copyable_v<T>, "GVector moves its elements as raw bytes");

public:
    static constexpr int DEFAULT_STEP = 16;

    // A negative initialCapacity counts as 0 and a step <= 0 means DEFAULT_STEP. The array always starts
    // empty; a block larger than one step is released again at once.
    explicit GVector(int initialCapacity = 0, int step = 0) : step_(step > 0 ? step : DEFAULT_STEP) {
        if (initialCapacity > 0) {
            resize(initialCapacity);
            capacity_ = initialCapacity;
        }
        setCount(0);
    }
    ~GVector() { std::free(data_); }

    GVector(const GVector&) = delete;
    GVector& operator=(const GVector&) = delete;
    GVector(GVector&& other) noexcept
        : count_(std::exchange(other.count_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          step_(other.step_),
          data_(std::exchange(other.data_, nullptr)) {}
    GVector& operator=(GVector&& other) noexcept {
        if (&other != this) {
            std::free(data_);
            count_ = std::exchange(other.count_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            step_ = other.step_;
            data_ = std::exchange(other.data_, nullptr);
        }
        return *this;
    }

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int step() const { return step_; }
    bool isEmpty() const { return count_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    // Grows to the next multiple of the step when needed; shrinks only once n drops a full step
    // below the capacity, and a block of at most one step is kept even when emptied.
    void setCount(int n) {
        VANTREL_GVECTOR_CHECK(n >= 0, "n >= 0");
        int old = capacity_;
        count_ = n;
        if (old >= n && (step_ >= old || n >= old - step_)) return;
        long long rounded = static_cast<long long>(step_) * ((step_ + static_cast<long long>(n) - 1) / step_);
        if (rounded > INT_MAX) ::Tovask::outOfMemory(__FILE__, __LINE__);
        int wanted = static_cast<int>(rounded);
        if (wanted > 0) {
            resize(wanted);
        } else {
            std::free(data_);
            data_ = nullptr;
        }
        capacity_ = wanted;
    }

    T& at(int n) {
        VANTREL_GVECTOR_CHECK(n >= 0, "n >= 0");
        VANTREL_GVECTOR_CHECK(n < count_, "n < count");
        return data_[n];
    }
    const T& at(int n) const {
        VANTREL_GVECTOR_CHECK(n >= 0, "n >= 0");
        VANTREL_GVECTOR_CHECK(n < count_, "n < count");
        return data_[n];
    }

    // Writing at or past the end appends: the count becomes n + 1 (skipped slots are uninitialised).
    T& operator[](int n) { return atGrow(n); }
    T& atGrow(int n) {
        VANTREL_GVECTOR_CHECK(n >= 0, "n >= 0");
        if (n >= count_) setCount(n + 1);
        return data_[n];
    }

    T& back() {
        VANTREL_GVECTOR_CHECK(count_ != 0, "count != 0");
        return data_[count_ - 1];
    }

    // Returns the new element's index.
    int append(T x) {
        setCount(count_ + 1);
        data_[count_ - 1] = x;
        return count_ - 1;
    }

    // index == count() appends; false (nothing changed) for an index outside [0, count()].
    bool insert(int index, T x) {
        if (index < 0 || index > count_) return false;
        setCount(count_ + 1);
        std::memmove(static_cast<void*>(data_ + index + 1), static_cast<const void*>(data_ + index),
                     sizeof(T) * static_cast<size_t>(count_ - 1 - index));
        data_[index] = x;
        return true;
    }

    // False (nothing changed) for an index outside [0, count()).
    bool removeAt(int index) {
        if (index < 0 || index >= count_) return false;
        std::memmove(static_cast<void*>(data_ + index), static_cast<const void*>(data_ + index + 1),
                     sizeof(T) * static_cast<size_t>(count_ - 1 - index));
        setCount(count_ - 1);
        return true;
    }
    bool remove(int index) { return removeAt(index); }

    // Removes and returns the last element; asserts on an empty array.
    T popBack() {
        VANTREL_GVECTOR_CHECK(count_ != 0, "count != 0");
        T x = data_[count_ - 1];
        setCount(count_ - 1);
        return x;
    }

    // The first index from `start` on holding x, or -1.
    int indexOf(T x, int start = 0) const {
        for (int i = start < 0 ? 0 : start; i < count_; ++i) {
            if (data_[i] == x) return i;
        }
        return -1;
    }

private:
    void resize(int slots) {
        void* block = std::realloc(static_cast<void*>(data_), sizeof(T) * static_cast<size_t>(slots));
        if (!block) ::Tovask::outOfMemory(__FILE__, __LINE__);
        data_ = static_cast<T*>(block);
    }

    int count_ = 0;
    int capacity_ = 0;
    int step_;
    T* data_ = nullptr;
};

}  // namespace Vantrel

#undef VANTREL_GVECTOR_CHECK
