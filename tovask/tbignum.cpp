/*
 * Does arithmetic on unsigned integers of up to 256 16-bit digits, held in plain arrays whose word
 * 0 is the digit count and whose digits follow from the lowest up. Public functions trim their
 * operands with lengthOf, work through the raw digit cores in local buffers and hand the result to
 * store, which normalises it and reports overflow; most results may therefore overwrite an
 * operand. Modular work goes through a Modulus, by long division or in Montgomery form. Locals
 * that hold operand data are mostly wiped at scope end. The register bank and the text and byte
 * buffers are shared by all callers.
 */
#include "tovask/tbignum.h"

#include "tovask/trandom.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tovask {

// Word 0 is the count: {1, 2} is one digit of value 2.
const BigNumber BIG_ONE = {1, 1};
const BigNumber BIG_TWO = {1, 2};

// Takes count pairs of a size_t size and a void* address. va_arg reads exactly these types, so
// call sites pass sizeof and cast the address; a plain int size would be misread. A null address
// is skipped.
void bigWipe(int count, ...) {
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        size_t size = va_arg(args, size_t);
        void* address = va_arg(args, void*);
        if (!address) continue;
        uintptr_t at = reinterpret_cast<uintptr_t>(address);
        if (size == 1) {
            *static_cast<volatile uint8_t*>(address) = 0;
        } else if (size == 2 && at % alignof(uint16_t) == 0) {
            *static_cast<volatile uint16_t*>(address) = 0;
        } else if (size == 4 && at % alignof(uint32_t) == 0) {
            *static_cast<volatile uint32_t*>(address) = 0;
        } else {
            // Other sizes and misaligned words go byte by byte, which has no alignment needs.
            volatile uint8_t* bytes = static_cast<volatile uint8_t*>(address);
            for (size_t j = 0; j < size; ++j) bytes[j] = 0;
        }
    }
    va_end(args);
    // The cleared memory may look dead to the optimiser; this keeps the stores.
    __asm__ __volatile__("" ::: "memory");
}

namespace {

constexpr int D = BIG_MAX_DIGITS;

// Clears a local through bigWipe when its scope ends, on every return path.
class Scrub {
public:
    Scrub(void* address, size_t size) : address_(address), size_(size) {}
    Scrub(const Scrub&) = delete;
    Scrub& operator=(const Scrub&) = delete;
    ~Scrub() { bigWipe(1, size_, address_); }

private:
    void* address_;
    size_t size_;
};
// Must follow the declaration of x in the same scope: locals are destroyed in reverse order, so
// the wipe runs while x still exists. It takes sizeof(x), so x must be the array or struct itself;
// for a pointer it would clear the pointer and not the data.
#define BIG_SCRUB(x) Scrub scrub_##x(static_cast<void*>(&(x)), sizeof(x))

// ---- digit-level cores: pointers to the lowest digit, explicit lengths, no overflow handling ----

inline int trimmed(const BigDigit* d, int n) {
    while (n > 0 && d[n - 1] == 0) --n;
    // Digits {5, 0, 0} with n = 3 give 1; all zeros give 0, which is the length of the number
    // zero.
    return n;
}

// The significant digit count of a number (a count above 256 is read as 256).
inline int lengthOf(const BigDigit* a) {
    return trimmed(a + 1, a[0] > D ? D : a[0]);
}

inline bool isZero(const BigDigit* a) {
    return lengthOf(a) == 0;
}

// Writes n digits into r, normalised; more than 256 significant digits keep the low 256 and give -2.
int store(BigDigit* r, const BigDigit* d, int n) {
    n = trimmed(d, n);
    int code = BIG_OK;
    if (n > D) {
        // The low 256 digits may themselves end in zeros once the upper ones are dropped, so they
        // are trimmed again.
        n = trimmed(d, D);
        code = BIG_OVERFLOW;
    }
    if (r + 1 != d) memmove(r + 1, d, size_t(n) * sizeof(BigDigit));
    r[0] = BigDigit(n);
    return code;
}

// Writes both digits before the count, so r needs three words even for a small v. The count
// follows the highest non-zero digit: 0x10000 becomes digits 0 and 1 with count 2, and 0 gets
// count 0.
inline void setSmall(BigDigit* r, uint32_t v) {
    r[1] = BigDigit(v);
    r[2] = BigDigit(v >> 16);
    r[0] = BigDigit(r[2] ? 2 : r[1] ? 1 : 0);
}

// Comparing lengths first is right only for trimmed operands: the value 5 written with a leading
// zero digit would count as larger than 7.
int rawCompare(const BigDigit* a, int na, const BigDigit* b, int nb) {
    if (na != nb) return na > nb ? 1 : -1;
    for (int i = na - 1; i >= 0; --i) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// out = a + b; out holds max(na, nb) + 1 digits and may be a or b. Returns that length.
int rawAdd(const BigDigit* a, int na, const BigDigit* b, int nb, BigDigit* out) {
    // After the swap a is the longer operand, so the loop needs a bounds test for b alone.
    if (na < nb) {
        const BigDigit* t = a;
        a = b;
        b = t;
        int tn = na;
        na = nb;
        nb = tn;
    }
    uint32_t carry = 0;
    BIG_SCRUB(carry);
    for (int i = 0; i < na; ++i) {
        // The sum is at most 0xFFFF + 0xFFFF + 1 = 0x1FFFF, so one carry bit is enough. Digit i is
        // read before out[i] is written, which is what lets out be an operand.
        carry += uint32_t(a[i]) + (i < nb ? b[i] : 0u);
        out[i] = BigDigit(carry);
        carry >>= 16;
    }
    out[na] = BigDigit(carry);
    return na + 1;
}

// out = a - b over na digits (nb <= na); out may be a or b. Returns the final borrow.
uint32_t rawSub(const BigDigit* a, int na, const BigDigit* b, int nb, BigDigit* out) {
    uint32_t borrow = 0;
    uint32_t t = 0;
    BIG_SCRUB(t);
    for (int i = 0; i < na; ++i) {
        // A negative difference wraps in 32 bits and sets bit 16: 3 - 5 gives 0xFFFFFFFE, so the
        // digit is 0xFFFE and the borrow 1.
        t = uint32_t(a[i]) - (i < nb ? b[i] : 0u) - borrow;
        out[i] = BigDigit(t);
        borrow = (t >> 16) & 1;
    }
    return borrow;
}

// out = a · d over na + 1 digits; out may be a.
void rawMulDigit(const BigDigit* a, int na, BigDigit d, BigDigit* out) {
    uint32_t carry = 0;
    uint32_t t = 0;
    BIG_SCRUB(carry);
    BIG_SCRUB(t);
    for (int i = 0; i < na; ++i) {
        t = uint32_t(a[i]) * d + carry;
        out[i] = BigDigit(t);
        carry = t >> 16;
    }
    out[na] = BigDigit(carry);
}

// out = a · b over na + nb digits; out must not overlap a or b.
void rawMul(const BigDigit* a, int na, const BigDigit* b, int nb, BigDigit* out) {
    // The rows below accumulate into out, and a row for a zero digit is skipped altogether, so out
    // has to start at zero.
    memset(out, 0, size_t(na + nb) * sizeof(BigDigit));
    uint32_t ai = 0;
    uint32_t carry = 0;
    uint32_t t = 0;
    BIG_SCRUB(ai);
    BIG_SCRUB(carry);
    BIG_SCRUB(t);
    for (int i = 0; i < na; ++i) {
        ai = a[i];
        if (ai == 0) continue;
        carry = 0;
        BigDigit* o = out + i;
        for (int j = 0; j < nb; ++j) {
            // At most 0xFFFF · 0xFFFF + 0xFFFF + 0xFFFF = 0xFFFFFFFF, which just fits in 32 bits.
            t = ai * b[j] + o[j] + carry;
            o[j] = BigDigit(t);
            carry = t >> 16;
        }
        // Assigned and not added: earlier rows end one digit lower, so this place is still zero.
        o[nb] = BigDigit(carry);
    }
}

// out = a² over 2·na digits; out must not overlap a.
void rawSquare(const BigDigit* a, int na, BigDigit* out) {
    memset(out, 0, size_t(2 * na) * sizeof(BigDigit));
    uint32_t ai = 0;
    uint32_t carry = 0;
    uint32_t t = 0;
    BIG_SCRUB(ai);
    BIG_SCRUB(carry);
    BIG_SCRUB(t);
    for (int i = 0; i < na; ++i) {
        ai = a[i];
        carry = 0;
        // Products of two different digits are formed once here, doubled in the second loop, and
        // the squares of single digits are added in the third. For digits {3, 2} the cross product
        // 6 becomes 12 at place 1, with 9 at place 0 and 4 at place 2.
        for (int j = i + 1; j < na; ++j) {
            t = ai * a[j] + out[i + j] + carry;
            out[i + j] = BigDigit(t);
            carry = t >> 16;
        }
        out[i + na] = BigDigit(carry);
    }
    carry = 0;
    // No bit is lost at the top: the doubled cross products are part of a², which fits in 2·na
    // digits.
    for (int k = 0; k < 2 * na; ++k) {
        t = (uint32_t(out[k]) << 1) | carry;
        out[k] = BigDigit(t);
        carry = t >> 16;
    }
    carry = 0;
    for (int i = 0; i < na; ++i) {
        // The square of digit i fills places 2i and 2i + 1; what passes the second goes on as
        // carry to the next pair.
        t = uint32_t(a[i]) * a[i] + out[2 * i] + carry;
        out[2 * i] = BigDigit(t);
        t = uint32_t(out[2 * i + 1]) + (t >> 16);
        out[2 * i + 1] = BigDigit(t);
        carry = t >> 16;
    }
}

// Divides na digits by a 16-bit d (not 0) from the top with a 32-bit running remainder; q (na digits)
// may be null or a. Returns the remainder.
uint32_t rawDivModDigit(const BigDigit* a, int na, BigDigit d, BigDigit* q) {
    uint32_t rest = 0;  // returned: the caller clears it
    for (int i = na - 1; i >= 0; --i) {
        // rest is below d, so this value is below d · 65536 and its quotient fits one digit. a[i]
        // is read before q[i] is written, so q may be a.
        rest = (rest << 16) | a[i];
        if (q) q[i] = BigDigit(rest / d);
        rest %= d;
    }
    return rest;
}

// Gives 15 for 1, 0 for 0x8000 and 16 for 0.
inline int leadingZeros16(BigDigit v) {
    int k = 0;
    while (k < 16 && !(v & (0x8000u >> k))) ++k;
    return k;
}

// Schoolbook long division of na digits by nb digits (nb >= 2, top digit not 0, na >= nb): the divisor
// is normalised so its top bit is set, each quotient digit is estimated from the top two words and
// corrected at most twice, then estimate × divisor is subtracted with an add-back when it overshot.
// q (na - nb + 1 digits) and rem (nb digits) may be null. At most 512 dividend digits.
void rawDivModLong(const BigDigit* a, int na, const BigDigit* b, int nb, BigDigit* q, BigDigit* rem) {
    BigDigit u[2 * D + 2];
    BigDigit v[D + 1];
    BIG_SCRUB(u);
    BIG_SCRUB(v);
    // Shifting divisor and dividend by the same s leaves the quotient unchanged and multiplies the
    // remainder by 2^s, which is undone at the end. A divisor whose top digit is 0x1234 gets s =
    // 3. With the top bit set, the two-digit estimate is at most 2 too large.
    int s = leadingZeros16(b[nb - 1]);
    for (int i = nb - 1; i > 0; --i) {
        v[i] = BigDigit((uint32_t(b[i]) << s) | (s ? uint32_t(b[i - 1]) >> (16 - s) : 0u));
    }
    v[0] = BigDigit(uint32_t(b[0]) << s);
    // The extra digit u[na] takes the bits shifted out of the dividend's top; the first quotient
    // step reads it.
    u[na] = BigDigit(s ? uint32_t(a[na - 1]) >> (16 - s) : 0u);
    for (int i = na - 1; i > 0; --i) {
        u[i] = BigDigit((uint32_t(a[i]) << s) | (s ? uint32_t(a[i - 1]) >> (16 - s) : 0u));
    }
    u[0] = BigDigit(uint32_t(a[0]) << s);

    uint32_t top = v[nb - 1];
    uint32_t second = v[nb - 2];
    uint32_t estimate = 0;
    uint32_t rest = 0;
    uint32_t carry = 0;
    uint32_t borrow = 0;
    uint32_t product = 0;
    uint32_t t = 0;
    uint32_t pair = 0;
    BIG_SCRUB(product);
    BIG_SCRUB(t);
    BIG_SCRUB(pair);
    BIG_SCRUB(estimate);
    BIG_SCRUB(rest);
    BIG_SCRUB(carry);
    BIG_SCRUB(borrow);
    for (int j = na - nb; j >= 0; --j) {
        pair = (uint32_t(u[j + nb]) << 16) | u[j + nb - 1];
        // The remainder so far keeps u[j + nb] at or below top. When they are equal, pair / top
        // would be 0x10000 or more and not fit a digit, so the largest digit is tried instead.
        if (u[j + nb] == top) {
            estimate = 0xFFFF;
            rest = pair - estimate * top;  // may pass 16 bits
        } else {
            estimate = pair / top;
            rest = pair % top;
        }
        // Brings in the divisor's second digit to lower an estimate that is too large. Once rest
        // passes 16 bits the estimate cannot be too large by this test, and rest << 16 would lose
        // bits, so the loop ends.
        for (int step = 0; step < 2 && rest <= 0xFFFF; ++step) {
            if (estimate * second <= ((rest << 16) | u[j + nb - 2])) break;
            --estimate;
            rest += top;
        }
        carry = 0;
        borrow = 0;
        for (int i = 0; i < nb; ++i) {
            product = estimate * v[i] + carry;
            carry = product >> 16;
            // Two chains run side by side: carry holds the high half of the product, borrow the
            // wrap of the subtraction.
            t = uint32_t(u[i + j]) - (product & 0xFFFF) - borrow;
            u[i + j] = BigDigit(t);
            borrow = (t >> 16) & 1;
        }
        t = uint32_t(u[j + nb]) - carry - borrow;
        u[j + nb] = BigDigit(t);
        // A borrow out of the top digit means the estimate was still one too large. The divisor is
        // added back once, and the carry from that cancels the borrow in the top digit.
        if ((t >> 16) & 1) {
            --estimate;
            carry = 0;
            for (int i = 0; i < nb; ++i) {
                carry += uint32_t(u[i + j]) + v[i];
                u[i + j] = BigDigit(carry);
                carry >>= 16;
            }
            u[j + nb] = BigDigit(u[j + nb] + carry);
        }
        if (q) q[j] = BigDigit(estimate);
    }
    if (rem) {
        for (int i = 0; i < nb; ++i) {
            // The remainder is left in the low digits of u, still multiplied by 2^s; this shifts
            // it back.
            rem[i] = BigDigit((uint32_t(u[i]) >> s) | (s ? uint32_t(u[i + 1]) << (16 - s) : 0u));
        }
    }
}

// Quotient and remainder of digit strings: q gets na digits (zero filled above the quotient), rem nb
// digits. Handles every size relation; nb >= 1 with a non-zero top digit.
void rawDivMod(const BigDigit* a, int na, const BigDigit* b, int nb, BigDigit* q, BigDigit* rem) {
    // q and rem are cleared before a is used up, so neither may share storage with a, unlike in
    // rawDivModDigit. a must come trimmed, because the comparison below goes by length.
    if (q) memset(q, 0, size_t(na > 0 ? na : 1) * sizeof(BigDigit));
    if (na == 0 || rawCompare(a, na, b, nb) < 0) {
        if (rem) {
            memset(rem, 0, size_t(nb) * sizeof(BigDigit));
            if (na) memmove(rem, a, size_t(na) * sizeof(BigDigit));
        }
        return;
    }
    if (nb == 1) {
        uint32_t r = rawDivModDigit(a, na, b[0], q);
        if (rem) rem[0] = BigDigit(r);
        bigWipe(1, sizeof r, static_cast<void*>(&r));
        return;
    }
    rawDivModLong(a, na, b, nb, q, rem);
}

// ---- Montgomery arithmetic ----

struct Modulus {
    const BigDigit* m;  // lowest digit
    int n;
    // When set, working numbers are a·R mod m with R = 65536^n; otherwise they are plain residues.
    bool mont;
    // -m^-1 mod 65536, used by montReduce; makeModulus sets 0 when mont is off.
    BigDigit minv;
};

// t holds 2n + 1 digits (zero above the product); out gets t·R^-1 mod m as a number.
void montReduce(BigDigit* t, const Modulus& M, BigDigit* out) {
    const int n = M.n;
    uint32_t u = 0;
    uint32_t carry = 0;
    uint32_t x = 0;
    BIG_SCRUB(u);
    BIG_SCRUB(carry);
    BIG_SCRUB(x);
    for (int i = 0; i < n; ++i) {
        // u is chosen so that adding u·m makes digit i zero. For m = 3, minv is 0x5555; a digit 1
        // gives u = 0x5555, and 0x5555 · 3 + 1 = 0x10000, whose low digit is 0.
        u = BigDigit(uint32_t(t[i]) * M.minv);
        carry = 0;
        BigDigit* ti = t + i;
        for (int j = 0; j < n; ++j) {
            x = u * M.m[j] + ti[j] + carry;
            ti[j] = BigDigit(x);
            carry = x >> 16;
        }
        // The carry may run up to t[2n], which is why t needs its one digit above the product.
        for (int k = i + n; carry && k <= 2 * n; ++k) {
            carry += t[k];
            t[k] = BigDigit(carry);
            carry >>= 16;
        }
    }
    // The low n digits are now zero, so dividing by R is just reading from digit n on.
    BigDigit* hi = t + n;
    // For an input below m·R the value here is below 2m, so one subtraction is enough. hi[n] is
    // tested apart because the comparison looks at n digits and would miss a value that needs n +
    // 1.
    if (hi[n] || rawCompare(hi, trimmed(hi, n), M.m, n) >= 0) rawSub(hi, n + 1, M.m, n, hi);
    store(out, hi, n);
}

// r = a·b mod m for numbers below m (in Montgomery form when M.mont); r may be a or b.
void modMul(const Modulus& M, const BigDigit* a, const BigDigit* b, BigDigit* r) {
    BigDigit t[2 * D + 2];
    BIG_SCRUB(t);
    int na = lengthOf(a);
    int nb = lengthOf(b);
    if (M.mont) {
        rawMul(a + 1, na, b + 1, nb, t);
        // Clears what lies between the product and digit 2n, since montReduce adds into it. The
        // size stays positive because both factors are below m and so have at most n digits.
        memset(t + na + nb, 0, size_t(2 * M.n + 1 - na - nb) * sizeof(BigDigit));
        montReduce(t, M, r);
    } else {
        rawMul(a + 1, na, b + 1, nb, t);
        BigDigit rem[D];
        BIG_SCRUB(rem);
        rawDivMod(t, trimmed(t, na + nb), M.m, M.n, nullptr, rem);
        store(r, rem, M.n);
    }
}

// The square counterpart of modMul with the same precondition, a below m; rawSquare saves the
// repeated cross products.
void modSqr(const Modulus& M, const BigDigit* a, BigDigit* r) {
    BigDigit t[2 * D + 2];
    BIG_SCRUB(t);
    int na = lengthOf(a);
    rawSquare(a + 1, na, t);
    if (M.mont) {
        memset(t + 2 * na, 0, size_t(2 * M.n + 1 - 2 * na) * sizeof(BigDigit));
        montReduce(t, M, r);
    } else {
        BigDigit rem[D];
        BIG_SCRUB(rem);
        rawDivMod(t, trimmed(t, 2 * na), M.m, M.n, nullptr, rem);
        store(r, rem, M.n);
    }
}

// r = a·d mod m; a below m. Montgomery form is kept, since d is an ordinary factor.
void modMulDigit(const Modulus& M, const BigDigit* a, BigDigit d, BigDigit* r) {
    BigDigit t[D + 1];
    BigDigit rem[D];
    BIG_SCRUB(t);
    BIG_SCRUB(rem);
    int na = lengthOf(a);
    rawMulDigit(a + 1, na, d, t);
    rawDivMod(t, trimmed(t, na + 1), M.m, M.n, nullptr, rem);
    store(r, rem, M.n);
}

// r = a mod m as a number (a has na digits, at most 512).
void reduceDigits(const Modulus& M, const BigDigit* a, int na, BigDigit* r) {
    BigDigit rem[D];
    BIG_SCRUB(rem);
    rawDivMod(a, trimmed(a, na), M.m, M.n, nullptr, rem);
    store(r, rem, M.n);
}

// Converts a number into the modulus's working form (a·R mod m for Montgomery, a mod m otherwise).
void enterForm(const Modulus& M, const BigDigit* a, BigDigit* r) {
    BigDigit t[2 * D + 2];
    BIG_SCRUB(t);
    int na = lengthOf(a);
    if (M.mont) {
        // Placing a above n zero digits multiplies it by R; the reduction then gives a·R mod m. a
        // need not be below m here, since up to 512 digits can be divided.
        memset(t, 0, size_t(M.n) * sizeof(BigDigit));
        memcpy(t + M.n, a + 1, size_t(na) * sizeof(BigDigit));
        reduceDigits(M, t, M.n + na, r);
    } else {
        reduceDigits(M, a + 1, na, r);
    }
}

// Running montReduce on a·R itself, with zeros above it, divides by R and yields a. Without
// Montgomery form there is nothing to undo.
void leaveForm(const Modulus& M, const BigDigit* a, BigDigit* r) {
    if (!M.mont) {
        bigCopy(r, a);
        return;
    }
    BigDigit t[2 * D + 2];
    BIG_SCRUB(t);
    int na = lengthOf(a);
    memset(t, 0, sizeof t);
    memcpy(t, a + 1, size_t(na) * sizeof(BigDigit));
    montReduce(t, M, r);
}

// The number 1 in working form.
void oneInForm(const Modulus& M, BigDigit* r) {
    enterForm(M, BIG_ONE, r);
}

// Builds the inverse d of the lowest digit bit by bit: after the step for c, z·d is 1 modulo 2c.
// Then c is 65536 and c - d is the negated inverse. For a lowest digit of 3, d ends as 0xAAAB and
// the result is 0x5555, since 3 · 0x5555 = 0xFFFF. Works for odd m only; higher digits do not
// matter modulo 65536.
int montConstant(const BigDigit* m) {
    uint32_t z = m[1];
    uint32_t d = 1;
    uint32_t c = 2;
    for (int i = 0; i < 15; ++i) {
        if (c < ((2 * c - 1) & (z * d))) d += c;
        c <<= 1;
    }
    int result = int((c - d) & 0xFFFF);
    bigWipe(3, sizeof z, static_cast<void*>(&z), sizeof d, static_cast<void*>(&d), sizeof c,
            static_cast<void*>(&c));
    return result;
}

// The special inputs every exponentiation shares. Returns 1 when r is final (code in *code).
int expSpecialCases(const BigDigit* m, bool mont, bool exponentZero, bool baseZero, BigDigit* r, int* code) {
    // The order of the tests fixes the results where cases meet, and error codes leave r
    // untouched.
    int nm = lengthOf(m);
    *code = BIG_OK;
    if (nm == 0) {
        *code = BIG_DIVISION_BY_ZERO;
        return 1;
    }
    if (mont && !(m[1] & 1)) {
        *code = BIG_EVEN_MODULUS;
        return 1;
    }
    // Comes before the exponent test because everything is 0 modulo 1, even a zeroth power.
    if (nm == 1 && m[1] == 1) {
        r[0] = 0;
        return 1;
    }
    // Comes before the base test, so 0^0 gives 1.
    if (exponentZero) {
        setSmall(r, 1);
        return 1;
    }
    if (baseZero) {
        r[0] = 0;
        return 1;
    }
    return 0;
}

// M points into m and does not copy it, so m must stay unchanged while M is in use. The top digit
// counted by n is non-zero, as the division requires.
void makeModulus(const BigDigit* m, bool mont, Modulus* M) {
    M->m = m + 1;
    M->n = lengthOf(m);
    M->mont = mont;
    M->minv = mont ? BigDigit(montConstant(m)) : 0;
}

// acc = base^e through windows of k bits; table has 2^(k-1) numbers. base is in working form and below
// m; acc comes back in working form.
void windowExp(const Modulus& M, const BigDigit* base, const BigDigit* e, int k, BigNumber* table,
               BigDigit* acc) {
    BigNumber square;
    BIG_SCRUB(square);
    int entries = 1 << (k - 1);
    // table[i] holds base^(2i + 1); odd powers are enough because trailing zeros of a group are
    // handled by squaring.
    bigCopy(table[0], base);
    modSqr(M, base, square);
    for (int i = 1; i < entries; ++i) modMul(M, table[i - 1], square, table[i]);

    int bits = bigBitLength(e);
    bool started = false;
    uint32_t group = 0;
    BIG_SCRUB(group);
    // Groups are aligned from bit 0: 11 bits with k = 5 give positions 10, 5 and 0. The top group
    // reads past the exponent's end, where bigTestBit returns 0. e must not be zero, or acc would
    // stay unset; the callers rule this out through expSpecialCases.
    for (int pos = k * ((bits - 1) / k); pos >= 0; pos -= k) {
        group = 0;
        for (int i = k - 1; i >= 0; --i) group = (group << 1) | uint32_t(bigTestBit(e, pos + i));
        if (group == 0) {
            if (started) {
                for (int i = 0; i < k; ++i) modSqr(M, acc, acc);
            }
            continue;
        }
        // The group is split into an odd part and its trailing zeros. With k = 5 and group 01100,
        // that is 3 and two zeros: three squarings, a multiplication by base^3 = table[1], then
        // two squarings, which together shift the exponent by 5 and add 12.
        int zeros = 0;
        while (!(group & 1)) {
            group >>= 1;
            ++zeros;
        }
        if (started) {
            for (int i = 0; i < k - zeros; ++i) modSqr(M, acc, acc);
            modMul(M, acc, table[(group - 1) / 2], acc);
        } else {
            // The first non-zero group is copied in; squaring and multiplying a 1 would be wasted
            // work.
            bigCopy(acc, table[(group - 1) / 2]);
            started = true;
        }
        for (int i = 0; i < zeros; ++i) modSqr(M, acc, acc);
    }
}

// Exponentiation with a width of 5 whatever the exponent's length. The table then has 2^4 = 16
// entries and can live on the stack, so this path has no memory failure.
int fixedWindowExp(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m, bool mont) {
    int code;
    if (expSpecialCases(m, mont, isZero(e), isZero(b), r, &code)) return code;
    Modulus M;
    makeModulus(m, mont, &M);
    BigNumber table[16];
    BigNumber base;
    BigNumber acc;
    BIG_SCRUB(table);
    BIG_SCRUB(base);
    BIG_SCRUB(acc);
    enterForm(M, b, base);
    windowExp(M, base, e, 5, table, acc);
    leaveForm(M, acc, r);
    return BIG_OK;
}

// The same exponentiation with the width fitted to the exponent and the table on the heap. When
// memory runs out, BIG_NO_MEMORY is returned and r is not changed.
int varWindowExp(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m, bool mont) {
    int code;
    if (expSpecialCases(m, mont, isZero(e), isZero(b), r, &code)) return code;
    int k = bigWindowWidth(bigBitLength(e));
    size_t entries = size_t(1) << (k - 1);
    BigNumber* table = static_cast<BigNumber*>(std::malloc(entries * sizeof(BigNumber)));
    if (!table) return BIG_NO_MEMORY;
    Modulus M;
    makeModulus(m, mont, &M);
    BigNumber base;
    BigNumber acc;
    BIG_SCRUB(base);
    BIG_SCRUB(acc);
    enterForm(M, b, base);
    windowExp(M, base, e, k, table, acc);
    leaveForm(M, acc, r);
    // The table holds powers of the base and is outside any Scrub, so it is wiped before the heap
    // gets it back.
    bigWipe(1, entries * sizeof(BigNumber), static_cast<void*>(table));
    std::free(table);
    return BIG_OK;
}

// Square and multiply from the exponent's top bit, starting from 1. The multiplication by d costs
// one digit pass in place of a full product. For e = 5, binary 101, acc runs through d, d², d^4
// and d^5.
int digitBaseExp(BigDigit d, const BigDigit* e, BigDigit* r, const BigDigit* m, bool mont) {
    int code;
    if (expSpecialCases(m, mont, isZero(e), d == 0, r, &code)) return code;
    Modulus M;
    makeModulus(m, mont, &M);
    BigNumber acc;
    BIG_SCRUB(acc);
    oneInForm(M, acc);
    for (int i = bigBitLength(e) - 1; i >= 0; --i) {
        modSqr(M, acc, acc);
        if (bigTestBit(e, i)) modMulDigit(M, acc, d, acc);
    }
    leaveForm(M, acc, r);
    return BIG_OK;
}

int digitExpExp(const BigDigit* b, BigDigit d, BigDigit* r, const BigDigit* m, bool mont) {
    int code;
    if (expSpecialCases(m, mont, d == 0, isZero(b), r, &code)) return code;
    Modulus M;
    makeModulus(m, mont, &M);
    BigNumber base;
    BigNumber acc;
    BIG_SCRUB(base);
    BIG_SCRUB(acc);
    enterForm(M, b, base);
    bigCopy(acc, base);
    // The copy above accounts for the top bit of d, so the loop starts one bit lower: d = 5 runs
    // over bits 1 and 0, and d = 1 not at all.
    for (int i = 14 - leadingZeros16(d); i >= 0; --i) {
        modSqr(M, acc, acc);
        if (d & (1u << i)) modMul(M, acc, base, acc);
    }
    leaveForm(M, acc, r);
    return BIG_OK;
}

}  // namespace

// ---- representation and housekeeping ----

int bigCopy(BigDigit* dst, const BigDigit* src) {
    // Copies the significant digits alone and writes their count, so dst comes out normalised
    // while words above it keep old contents.
    int n = lengthOf(src);
    if (dst != src) memmove(dst + 1, src + 1, size_t(n) * sizeof(BigDigit));
    dst[0] = BigDigit(n);
    return BIG_OK;
}

// Exchanges the whole fixed-size arrays, so both arguments must be full BigNumbers whatever their
// counts say.
int bigSwap(BigDigit* a, BigDigit* b) {
    BigNumber t;
    BIG_SCRUB(t);
    memcpy(t, a, sizeof t);
    memcpy(a, b, sizeof t);
    memcpy(b, t, sizeof t);
    return BIG_OK;
}

int bigEqual(const BigDigit* a, const BigDigit* b) {
    return bigCompare(a, b) == 0 ? 1 : 0;
}

int bigCompare(const BigDigit* a, const BigDigit* b) {
    return rawCompare(a + 1, lengthOf(a), b + 1, lengthOf(b));
}

// This is 2^4096 - 1; bigIncrement on it gives 0 with BIG_OVERFLOW.
int bigSetMax(BigDigit* dst) {
    for (int i = 1; i <= D; ++i) dst[i] = 0xFFFF;
    dst[0] = D;
    return BIG_OK;
}

int bigFromShort(BigDigit* dst, uint16_t v) {
    setSmall(dst, v);
    return BIG_OK;
}

int bigFromWord(BigDigit* dst, uint32_t v) {
    setSmall(dst, v);
    return BIG_OK;
}

// 0 means well formed. 1 marks a zero top digit, which the functions here tolerate because
// lengthOf trims it; -1 is a null pointer and -2 a count above the capacity.
int bigCheck(const BigDigit* a) {
    if (!a) return -1;
    if (a[0] > D) return -2;
    if (a[0] > 0 && a[a[0]] == 0) return 1;
    return 0;
}

// calloc makes the new number a valid zero, and null means no memory. The caller owns it and gives
// it back through bigFree, which wipes it first.
BigDigit* bigAlloc() {
    BigDigit* a = static_cast<BigDigit*>(std::calloc(BIG_WORDS, sizeof(BigDigit)));
    return a;
}

void bigFree(BigDigit* a) {
    if (!a) return;
    bigWipe(1, sizeof(BigNumber), static_cast<void*>(a));
    std::free(a);
}

int bigClear(BigDigit* a) {
    memset(a, 0, sizeof(BigNumber));
    return BIG_OK;
}

// The size comes from the type and not from the pointer: a must really be a BigDouble here and a
// BigQuad in bigClearQuad, or memory past it is overwritten.
int bigClearDouble(BigDigit* a) {
    memset(a, 0, sizeof(BigDouble));
    return BIG_OK;
}

int bigClearQuad(BigDigit* a) {
    memset(a, 0, sizeof(BigQuad));
    return BIG_OK;
}

int32_t bigVersion() {
    return (2 << 24) | (3 << 16) | (0 << 8) | 's';
}

// Yields "2.03s" from the same three values that bigVersion packs, so the two must be changed
// together.
const char* bigVersionText() {
    static char text[16];
    snprintf(text, sizeof text, "%d.%.2d%c", 2, 3, 's');
    return text;
}

// ---- register bank ----

namespace {
// The size for the next bank; registerCreated is the size of the present one, so a changed setting
// leaves an existing bank alone.
int registerSetting = BIG_DEFAULT_REGISTERS;
int registerCreated = 0;
// Counts the creators of the bank: the first allocates it, and the last bigFreeRegisters frees it.
int registerUsers = 0;
BigDigit** registerBank = nullptr;

// made is the number of registers that exist, which is below registerCreated when an allocation
// failed midway. The pointer table itself is wiped over its full created size.
void freeBank(int made) {
    for (int i = 0; i < made; ++i) bigFree(registerBank[i]);
    bigWipe(1, sizeof(BigDigit*) * size_t(registerCreated), static_cast<void*>(registerBank));
    std::free(registerBank);
    registerBank = nullptr;
    registerCreated = 0;
}
}  // namespace

int bigSetRegisterCount(int n) {
    if (n < 1) return BIG_NO_REGISTER;
    registerSetting = n;
    return BIG_OK;
}

int bigCreateRegisters() {
    // A later creator shares the existing bank and merely raises the count, even when the setting
    // has changed since.
    if (registerUsers == 0) {
        registerBank = static_cast<BigDigit**>(std::calloc(size_t(registerSetting), sizeof(BigDigit*)));
        if (!registerBank) return BIG_NO_MEMORY;
        registerCreated = registerSetting;
        for (int i = 0; i < registerCreated; ++i) {
            registerBank[i] = bigAlloc();
            if (!registerBank[i]) {
                freeBank(i);
                return BIG_NO_MEMORY;
            }
        }
    }
    ++registerUsers;
    return BIG_OK;
}

// The pointer stays property of the bank and becomes invalid when the last user frees it. Null
// stands for no bank or an index out of range.
BigDigit* bigRegister(int i) {
    if (!registerBank || i < 0 || i >= registerCreated) return nullptr;
    return registerBank[i];
}

int bigClearRegister(int i) {
    BigDigit* a = bigRegister(i);
    if (!a) return BIG_NO_REGISTER;
    bigClear(a);
    return BIG_OK;
}

int bigClearRegisters() {
    if (!registerBank) return BIG_NO_REGISTER;
    for (int i = 0; i < registerCreated; ++i) bigClear(registerBank[i]);
    return BIG_OK;
}

int bigFreeRegisters() {
    if (registerUsers == 0) return BIG_NO_REGISTER;
    if (--registerUsers == 0) freeBank(registerCreated);
    return BIG_OK;
}

// Counts as one user of the registers, so a successful call is to be matched by one bigExit.
int bigInit() {
    seedGeneratorsFromTime();
    return bigCreateRegisters() == BIG_OK ? BIG_OK : -1;
}

int bigExit() {
    bigFreeRegisters();
    return BIG_OK;
}

// ---- arithmetic ----

int bigAdd(const BigDigit* a, const BigDigit* b, BigDigit* r) {
    BigDigit t[D + 2];
    BIG_SCRUB(t);
    int n = rawAdd(a + 1, lengthOf(a), b + 1, lengthOf(b), t);
    return store(r, t, n);
}

// A result below zero wraps modulo 2^4096 and is reported: 3 - 5 stores 2^4096 - 2 and returns
// BIG_UNDERFLOW.
int bigSub(const BigDigit* a, const BigDigit* b, BigDigit* r) {
    BigDigit t[D];
    BIG_SCRUB(t);
    int na = lengthOf(a);
    int nb = lengthOf(b);
    int n = na > nb ? na : nb;
    memcpy(t, a + 1, size_t(na) * sizeof(BigDigit));
    // rawSub wants its first operand at least as long as the second, so a is padded with zeros to
    // the common length.
    for (int i = na; i < n; ++i) t[i] = 0;
    uint32_t borrow = rawSub(t, n, b + 1, nb, t);
    if (borrow) {
        // A negative result wraps over the whole width.
        for (int i = n; i < D; ++i) t[i] = 0xFFFF;
        n = D;
    }
    store(r, t, n);
    return borrow ? BIG_UNDERFLOW : BIG_OK;
}

int bigIncrement(BigDigit* a) {
    return bigAdd(a, BIG_ONE, a);
}

int bigDecrement(BigDigit* a) {
    return bigSub(a, BIG_ONE, a);
}

// The full product of up to 512 digits is formed first; store then keeps the low 256 and returns
// BIG_OVERFLOW when more were significant.
int bigMul(const BigDigit* a, const BigDigit* b, BigDigit* r) {
    BigDigit t[2 * D];
    BIG_SCRUB(t);
    int na = lengthOf(a);
    int nb = lengthOf(b);
    rawMul(a + 1, na, b + 1, nb, t);
    return store(r, t, na + nb);
}

int bigSquare(const BigDigit* a, BigDigit* r) {
    BigDigit t[2 * D];
    BIG_SCRUB(t);
    int na = lengthOf(a);
    rawSquare(a + 1, na, t);
    return store(r, t, 2 * na);
}

// Quotient and remainder are finished in local buffers before anything is stored, so q and r may
// be a or b. Either may be null. A zero divisor leaves both untouched.
int bigDivMod(const BigDigit* a, const BigDigit* b, BigDigit* q, BigDigit* r) {
    int nb = lengthOf(b);
    if (nb == 0) return BIG_DIVISION_BY_ZERO;
    int na = lengthOf(a);
    BigDigit tq[D + 1];
    BigDigit tr[D];
    BIG_SCRUB(tq);
    BIG_SCRUB(tr);
    rawDivMod(a + 1, na, b + 1, nb, tq, tr);
    // rawDivMod fills na quotient digits, zeros included, so all of them can go to store for
    // trimming.
    if (q) store(q, tq, na);
    if (r) store(r, tr, nb);
    return BIG_OK;
}

int bigMod(const BigDigit* a, const BigDigit* m, BigDigit* r) {
    return bigDivMod(a, m, nullptr, r);
}

// Keeps the low k bits. k = 20 keeps digit 1 whole and 4 bits of digit 2; k at or below 0 gives 0,
// and k above the capacity a plain copy.
int bigModPow2(const BigDigit* a, int k, BigDigit* r) {
    if (k > BIG_MAX_BITS) return bigCopy(r, a);
    if (k <= 0) {
        r[0] = 0;
        return BIG_OK;
    }
    int n = lengthOf(a);
    int whole = k / 16;
    int bits = k % 16;
    if (r != a) memmove(r + 1, a + 1, size_t(n) * sizeof(BigDigit));
    if (n > whole) {
        if (bits) {
            r[whole + 1] = BigDigit(a[whole + 1] & ((1u << bits) - 1));
            n = whole + 1;
        } else {
            n = whole;
        }
    }
    r[0] = BigDigit(trimmed(r + 1, n));
    return BIG_OK;
}

int bigShiftLeft1(BigDigit* a) {
    int n = lengthOf(a);
    uint32_t carry = 0;
    uint32_t t = 0;
    BIG_SCRUB(carry);
    BIG_SCRUB(t);
    for (int i = 1; i <= n; ++i) {
        t = (uint32_t(a[i]) << 1) | carry;
        a[i] = BigDigit(t);
        carry = t >> 16;
    }
    int code = BIG_OK;
    if (carry) {
        // The bit that leaves the top digit opens a new digit of value 1. At full width there is
        // no room: the bit is lost and BIG_OVERFLOW returned.
        if (n < D) {
            a[++n] = 1;
        } else {
            code = BIG_OVERFLOW;
        }
    }
    a[0] = BigDigit(trimmed(a + 1, n));
    return code;
}

int bigShiftRight1(BigDigit* a) {
    int n = lengthOf(a);
    if (n == 0) return BIG_UNDERFLOW;
    for (int i = 1; i <= n; ++i) {
        a[i] = BigDigit((a[i] >> 1) | (i < n ? uint32_t(a[i + 1]) << 15 : 0u));
    }
    a[0] = BigDigit(trimmed(a + 1, n));
    return BIG_OK;
}

// Shifts left for positive k and right for negative k, in place.
int bigShift(BigDigit* a, int k) {
    int n = lengthOf(a);
    int bits = bigBitLength(a);
    if (k == 0) {
        a[0] = BigDigit(n);
        return BIG_OK;
    }
    BigDigit t[D];
    BIG_SCRUB(t);
    memset(t, 0, sizeof t);
    if (k > 0) {
        // Overflow is decided from the bit length beforehand, because the loop silently leaves out
        // digits beyond the top.
        int code = (bits > 0 && (long long)bits + k > BIG_MAX_BITS) ? BIG_OVERFLOW : BIG_OK;
        if (k >= BIG_MAX_BITS) {
            a[0] = 0;
            return code;
        }
        int whole = k / 16;
        int part = k % 16;
        for (int i = 0; i < n && i + whole < D; ++i) {
            // A shifted digit spreads over two places. For a = 0x8001 and k = 20, v is 0x80010, so
            // place 1 gets 0x0010 and place 2 gets 0x0008.
            uint32_t v = uint32_t(a[i + 1]) << part;
            t[i + whole] = BigDigit(t[i + whole] | v);
            if (i + whole + 1 < D) t[i + whole + 1] = BigDigit(v >> 16);
        }
        store(a, t, D);
        return code;
    }
    // Negated in 64 bits, since the smallest int has no positive counterpart in 32.
    long long right = -(long long)k;
    // Shifting by more than the bit length is reported as underflow; shifting by exactly that
    // length gives 0 with BIG_OK.
    if (right > bits) {
        a[0] = 0;
        return BIG_UNDERFLOW;
    }
    int whole = int(right / 16);
    int part = int(right % 16);
    for (int i = whole; i < n; ++i) {
        uint32_t v = uint32_t(a[i + 1]) >> part;
        if (part && i + 1 < n) v |= uint32_t(a[i + 2]) << (16 - part);
        t[i - whole] = BigDigit(v);
    }
    store(a, t, n);
    return BIG_OK;
}

int bigAddDigit(const BigDigit* a, BigDigit d, BigDigit* r) {
    BigNumber t;
    setSmall(t, d);
    return bigAdd(a, t, r);
}

int bigSubDigit(const BigDigit* a, BigDigit d, BigDigit* r) {
    BigNumber t;
    setSmall(t, d);
    return bigSub(a, t, r);
}

int bigMulDigit(const BigDigit* a, BigDigit d, BigDigit* r) {
    BigDigit t[D + 1];
    BIG_SCRUB(t);
    int n = lengthOf(a);
    rawMulDigit(a + 1, n, d, t);
    return store(r, t, n + 1);
}

int bigDivModDigit(const BigDigit* a, BigDigit d, BigDigit* q, BigDigit* r) {
    if (d == 0) return BIG_DIVISION_BY_ZERO;
    int n = lengthOf(a);
    BigDigit t[D];
    BIG_SCRUB(t);
    uint32_t rest = rawDivModDigit(a + 1, n, d, t);
    if (q) store(q, t, n);
    if (r) setSmall(r, rest);
    bigWipe(1, sizeof rest, static_cast<void*>(&rest));
    return BIG_OK;
}

BigDigit bigModDigit(const BigDigit* a, BigDigit d) {
    // No real remainder can be 0xFFFF, since it is below d and d is at most 0xFFFF; the value
    // therefore marks a zero divisor.
    if (d == 0) return 0xFFFF;
    return BigDigit(rawDivModDigit(a + 1, lengthOf(a), d, nullptr));
}

// ---- modular arithmetic ----

int bigModAdd(const BigDigit* a, const BigDigit* b, BigDigit* r, const BigDigit* m) {
    if (isZero(m)) return BIG_DIVISION_BY_ZERO;
    BigDigit t[D + 2];
    BIG_SCRUB(t);
    int n = rawAdd(a + 1, lengthOf(a), b + 1, lengthOf(b), t);
    Modulus M;
    makeModulus(m, false, &M);
    // t still has the carry digit above 256 digits, so the sum is reduced in full; the operands
    // need not be below m.
    reduceDigits(M, t, n, r);
    return BIG_OK;
}

int bigModSub(const BigDigit* a, const BigDigit* b, BigDigit* r, const BigDigit* m) {
    if (isZero(m)) return BIG_DIVISION_BY_ZERO;
    BigNumber x;
    BigNumber y;
    BIG_SCRUB(x);
    BIG_SCRUB(y);
    bigMod(a, m, x);
    bigMod(b, m, y);
    // Adding m first keeps the difference positive: 2 - 5 modulo 7 is 2 + 7 - 5 = 4. Both values
    // are below m, so one m is enough and the result is below m too.
    if (bigCompare(x, y) < 0) {
        BigDigit t[D + 2];
        BIG_SCRUB(t);
        int n = rawAdd(x + 1, lengthOf(x), m + 1, lengthOf(m), t);
        rawSub(t, n, y + 1, lengthOf(y), t);
        store(r, t, n);
        return BIG_OK;
    }
    bigSub(x, y, r);
    return BIG_OK;
}

int bigModMul(const BigDigit* a, const BigDigit* b, BigDigit* r, const BigDigit* m) {
    if (isZero(m)) return BIG_DIVISION_BY_ZERO;
    BigDigit t[2 * D];
    BIG_SCRUB(t);
    int na = lengthOf(a);
    int nb = lengthOf(b);
    rawMul(a + 1, na, b + 1, nb, t);
    Modulus M;
    makeModulus(m, false, &M);
    // Reduces the whole product of up to 512 digits; bigMul would have cut it to 256 and spoiled
    // the residue.
    reduceDigits(M, t, na + nb, r);
    return BIG_OK;
}

int bigModSquare(const BigDigit* a, BigDigit* r, const BigDigit* m) {
    if (isZero(m)) return BIG_DIVISION_BY_ZERO;
    BigDigit t[2 * D];
    BIG_SCRUB(t);
    int na = lengthOf(a);
    rawSquare(a + 1, na, t);
    Modulus M;
    makeModulus(m, false, &M);
    reduceDigits(M, t, 2 * na, r);
    return BIG_OK;
}

int bigModAddDigit(const BigDigit* a, BigDigit d, BigDigit* r, const BigDigit* m) {
    BigNumber t;
    setSmall(t, d);
    return bigModAdd(a, t, r, m);
}

int bigModSubDigit(const BigDigit* a, BigDigit d, BigDigit* r, const BigDigit* m) {
    BigNumber t;
    setSmall(t, d);
    return bigModSub(a, t, r, m);
}

int bigModMulDigit(const BigDigit* a, BigDigit d, BigDigit* r, const BigDigit* m) {
    BigNumber t;
    setSmall(t, d);
    return bigModMul(a, t, r, m);
}

// Compares the residues of both numbers: 1 when they agree, 0 when not.
int bigCongruent(const BigDigit* a, const BigDigit* b, const BigDigit* m) {
    if (isZero(m)) return BIG_DIVISION_BY_ZERO;
    BigNumber x;
    BigNumber y;
    BIG_SCRUB(x);
    BIG_SCRUB(y);
    bigMod(a, m, x);
    bigMod(b, m, y);
    return bigEqual(x, y);
}

// Gives the minv that bigMontMul and bigMontSquare expect. A zero modulus is reported as even
// here.
int bigMontInverse(const BigDigit* m) {
    if (isZero(m) || !(m[1] & 1)) return BIG_EVEN_MODULUS;
    return montConstant(m);
}

namespace {
// Fills all of M except minv, which the caller must set before using it.
int montOperands(const BigDigit* m, Modulus* M) {
    if (isZero(m)) return BIG_DIVISION_BY_ZERO;
    if (!(m[1] & 1)) return BIG_EVEN_MODULUS;
    M->m = m + 1;
    M->n = lengthOf(m);
    M->mont = true;
    return BIG_OK;
}
}  // namespace

// Yields a·b·R^-1 mod m with R = 65536^n, n being the digits of m. A plain product results when
// one factor was first multiplied by R modulo m. minv must be bigMontInverse(m), since it is used
// unchecked.
int bigMontMul(const BigDigit* a, const BigDigit* b, BigDigit* r, const BigDigit* m, BigDigit minv) {
    Modulus M;
    int code = montOperands(m, &M);
    if (code != BIG_OK) return code;
    M.minv = minv;
    BigNumber x;
    BigNumber y;
    BIG_SCRUB(x);
    BIG_SCRUB(y);
    // Operands at or above m would break the single final subtraction.
    bigMod(a, m, x);
    bigMod(b, m, y);
    modMul(M, x, y, r);
    return BIG_OK;
}

int bigMontSquare(const BigDigit* a, BigDigit* r, const BigDigit* m, BigDigit minv) {
    Modulus M;
    int code = montOperands(m, &M);
    if (code != BIG_OK) return code;
    M.minv = minv;
    BigNumber x;
    BIG_SCRUB(x);
    bigMod(a, m, x);
    modSqr(M, x, r);
    return BIG_OK;
}

int bigModExp(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m) {
    if (isZero(m)) return BIG_DIVISION_BY_ZERO;
    // Montgomery reduction needs an inverse of m modulo 65536, which exists for odd m only; an
    // even modulus goes through long division.
    if (m[1] & 1) return bigMontExpVarWindow(b, e, r, m);
    return bigModExpVarWindow(b, e, r, m);
}

// Of the paired functions from here on, the Mod ones accept any non-zero modulus and reduce by
// division, while the Mont ones return BIG_EVEN_MODULUS for an even one. Both take and return
// ordinary residues.
int bigModExpWindow(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m) {
    return fixedWindowExp(b, e, r, m, false);
}

int bigMontExpWindow(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m) {
    return fixedWindowExp(b, e, r, m, true);
}

int bigModExpVarWindow(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m) {
    return varWindowExp(b, e, r, m, false);
}

int bigMontExpVarWindow(const BigDigit* b, const BigDigit* e, BigDigit* r, const BigDigit* m) {
    return varWindowExp(b, e, r, m, true);
}

int bigModExpDigitBase(BigDigit d, const BigDigit* e, BigDigit* r, const BigDigit* m) {
    return digitBaseExp(d, e, r, m, false);
}

int bigMontExpDigitBase(BigDigit d, const BigDigit* e, BigDigit* r, const BigDigit* m) {
    return digitBaseExp(d, e, r, m, true);
}

int bigModExpDigitExp(const BigDigit* b, BigDigit d, BigDigit* r, const BigDigit* m) {
    return digitExpExp(b, d, r, m, false);
}

int bigMontExpDigitExp(const BigDigit* b, BigDigit d, BigDigit* r, const BigDigit* m) {
    return digitExpExp(b, d, r, m, true);
}

// Raises b to the power 2^k by k squarings; k = 0 gives b mod m. The exponent is at least 1, hence
// the false passed for a zero exponent. M is not in Montgomery form, so acc can be copied out
// directly.
int bigModExpPow2(const BigDigit* b, int k, BigDigit* r, const BigDigit* m) {
    int code;
    if (expSpecialCases(m, false, false, isZero(b), r, &code)) return code;
    Modulus M;
    makeModulus(m, false, &M);
    BigNumber acc;
    BIG_SCRUB(acc);
    enterForm(M, b, acc);
    for (int i = 0; i < k; ++i) modSqr(M, acc, acc);
    bigCopy(r, acc);
    return BIG_OK;
}

int bigWindowWidth(int n) {
    // Each threshold is k·2^(2k-2)·(k-1) / (2^k - k - 1).
    static const int THRESHOLDS[] = {8, 24, 69, 196, 538, 1433, 3714};
    int k = 1;
    // The thresholds rise, so counting those passed gives the width: for n = 1000, 999 passes five
    // of them and k is 6. The largest width is 8, a table of 128 numbers.
    for (int t : THRESHOLDS) {
        if (n - 1 > t) ++k;
    }
    return k;
}

// ---- bits ----

int bigBitLength(const BigDigit* a) {
    int n = lengthOf(a);
    if (n == 0) return 0;
    // For 0x10000 there are two digits and the top one is 1, so the result is 32 - 15 = 17.
    return 16 * n - leadingZeros16(a[n]);
}

int bigSetBit(BigDigit* a, int k) {
    if (k < 0 || k >= BIG_MAX_BITS) return BIG_OVERFLOW;
    int n = lengthOf(a);
    int digit = k / 16 + 1;
    // Words above the count may hold old digits, so those that now become part of the number are
    // zeroed first.
    for (int i = n + 1; i <= digit; ++i) a[i] = 0;
    if (digit > n) n = digit;
    BigDigit mask = BigDigit(1u << (k % 16));
    int was = (a[digit] & mask) ? 1 : 0;
    a[digit] = BigDigit(a[digit] | mask);
    a[0] = BigDigit(n);
    return was;
}

// Bits beyond the number read as 0, which windowExp relies on for its top group.
int bigTestBit(const BigDigit* a, int k) {
    if (k < 0 || k >= 16 * lengthOf(a)) return 0;
    return (a[k / 16 + 1] >> (k % 16)) & 1;
}

int bigClearBit(BigDigit* a, int k) {
    int was = bigTestBit(a, k);
    if (was) a[k / 16 + 1] = BigDigit(a[k / 16 + 1] & ~(1u << (k % 16)));
    // Clearing the top bit can empty the top digit, so the count is taken anew.
    a[0] = BigDigit(lengthOf(a));
    return was;
}

namespace {
enum class BitOp { And, Or, Xor };
int bitwise(const BigDigit* a, const BigDigit* b, BigDigit* r, BitOp op) {
    int na = lengthOf(a);
    int nb = lengthOf(b);
    // The shorter operand counts as filled with zeros: And ends at the common length, while Or and
    // Xor take the rest of the longer one unchanged. Digits are handled place by place, so r may
    // be a or b.
    const BigDigit* longer = na >= nb ? a : b;
    int common = na < nb ? na : nb;
    int full = na > nb ? na : nb;
    for (int i = 1; i <= common; ++i) {
        r[i] = BigDigit(op == BitOp::And ? (a[i] & b[i]) : op == BitOp::Or ? (a[i] | b[i]) : (a[i] ^ b[i]));
    }
    if (op == BitOp::And) {
        full = common;
    } else {
        for (int i = common + 1; i <= full; ++i) r[i] = longer[i];
    }
    // Equal top digits cancel under Xor, and And may leave zeros, so the length is found again.
    r[0] = BigDigit(trimmed(r + 1, full));
    return BIG_OK;
}
}  // namespace

int bigAnd(const BigDigit* a, const BigDigit* b, BigDigit* r) {
    return bitwise(a, b, r, BitOp::And);
}
int bigOr(const BigDigit* a, const BigDigit* b, BigDigit* r) {
    return bitwise(a, b, r, BitOp::Or);
}
int bigXor(const BigDigit* a, const BigDigit* b, BigDigit* r) {
    return bitwise(a, b, r, BitOp::Xor);
}

// ---- number theory ----

int bigGcd(const BigDigit* a, const BigDigit* b, BigDigit* r) {
    BigNumber x;
    BigNumber y;
    BIG_SCRUB(x);
    BIG_SCRUB(y);
    bigCopy(x, a);
    bigCopy(y, b);
    if (isZero(x)) return bigCopy(r, y);
    if (isZero(y)) return bigCopy(r, x);
    int shift = 0;
    // Takes out the factors of two that both numbers share and counts them for the final shift.
    // Both are non-zero here, so the loop ends.
    while (!((x[1] | y[1]) & 1)) {
        bigShiftRight1(x);
        bigShiftRight1(y);
        ++shift;
    }
    while (!(x[1] & 1)) bigShiftRight1(x);
    while (!isZero(y)) {
        while (!(y[1] & 1)) bigShiftRight1(y);
        // Both are odd here, so with the smaller in x the difference y - x is even and loses at
        // least one bit next round. For 12 and 18: one shared two leaves 6 and 9, x becomes 3, y
        // goes 9, 6, 3, 0, and 3 shifted back by one is 6.
        if (bigCompare(x, y) > 0) bigSwap(x, y);
        bigSub(y, x, y);
    }
    bigCopy(r, x);
    bigShift(r, shift);
    return BIG_OK;
}

namespace {
// A number carried with a sign flag (1 or -1; zero is positive).
struct Signed {
    BigNumber mag;
    int sign;
};

// out = x - q·y for signed x and y.
void signedSubMul(const Signed& x, const BigDigit* q, const Signed& y, Signed* out) {
    BigNumber p;
    BIG_SCRUB(p);
    bigMul(q, y.mag, p);
    int psign = y.sign;
    // q is not negative, so q·y has the sign of y. With different signs the magnitudes add: 1 -
    // 3·(-2) = 7. With equal signs the smaller is taken from the larger, and the sign flips when
    // q·y is the larger.
    if (x.sign != psign) {
        bigAdd(x.mag, p, out->mag);
        out->sign = x.sign;
    } else if (bigCompare(x.mag, p) >= 0) {
        bigSub(x.mag, p, out->mag);
        out->sign = x.sign;
    } else {
        bigSub(p, x.mag, out->mag);
        out->sign = -x.sign;
    }
    // Zero is made positive, since the sign tests elsewhere expect that form.
    if (isZero(out->mag)) out->sign = 1;
}
}  // namespace

int bigExtendedGcd(const BigDigit* a, const BigDigit* b, BigDigit* g, BigDigit* u, int* su, BigDigit* v,
                   int* sv) {
    struct State {
        BigNumber oldR, r, q, rem;
        Signed oldS, s, oldT, t, next;
    } st;
    BIG_SCRUB(st);
    bigCopy(st.oldR, a);
    bigCopy(st.r, b);
    bigFromShort(st.oldS.mag, 1);
    st.oldS.sign = 1;
    st.s.mag[0] = 0;
    st.s.sign = 1;
    st.oldT.mag[0] = 0;
    st.oldT.sign = 1;
    bigFromShort(st.t.mag, 1);
    st.t.sign = 1;
    // On each pass oldR = oldS·a + oldT·b and r = s·a + t·b hold, so when r reaches 0, oldR is the
    // gcd and the old coefficients belong to it. For 3 and 7 this ends with 3·(-2) + 7·1 = 1. With
    // b = 0 the loop does not run and the answer is a, 1, 0.
    while (!isZero(st.r)) {
        bigDivMod(st.oldR, st.r, st.q, st.rem);
        bigCopy(st.oldR, st.r);
        bigCopy(st.r, st.rem);
        signedSubMul(st.oldS, st.q, st.s, &st.next);
        st.oldS = st.s;
        st.s = st.next;
        signedSubMul(st.oldT, st.q, st.t, &st.next);
        st.oldT = st.t;
        st.t = st.next;
    }
    // Outputs are written after the last use of a and b; magnitude and sign come back apart, and
    // null outputs are skipped.
    if (g) bigCopy(g, st.oldR);
    if (u) bigCopy(u, st.oldS.mag);
    if (su) *su = st.oldS.sign;
    if (v) bigCopy(v, st.oldT.mag);
    if (sv) *sv = st.oldT.sign;
    return BIG_OK;
}

int bigModInverse(const BigDigit* a, const BigDigit* m, BigDigit* g, BigDigit* inv) {
    if (isZero(m)) return BIG_DIVISION_BY_ZERO;
    struct State {
        BigNumber x, gcd, u, v;
        int su, sv;
    } st;
    BIG_SCRUB(st);
    bigMod(a, m, st.x);
    bigExtendedGcd(st.x, m, st.gcd, st.u, &st.su, st.v, &st.sv);
    if (g) bigCopy(g, st.gcd);
    if (!inv) return BIG_OK;
    // An inverse exists when the gcd is 1. Otherwise inv becomes 0 and the code is still BIG_OK,
    // so a caller has to look at inv or g.
    if (!(lengthOf(st.gcd) == 1 && st.gcd[1] == 1)) {
        inv[0] = 0;
        return BIG_OK;
    }
    bigMod(st.u, m, st.u);
    // A negative coefficient is turned into its residue: for 3 modulo 7 it is -2, giving 7 - 2 =
    // 5, and 3·5 = 15 is 1 modulo 7. Zero is left out because m - 0 would not be below m.
    if (st.su < 0 && !isZero(st.u)) {
        bigSub(m, st.u, inv);
    } else {
        bigCopy(inv, st.u);
    }
    return BIG_OK;
}

int bigLcm(const BigDigit* a, const BigDigit* b, BigDigit* r) {
    if (isZero(a) || isZero(b)) {
        r[0] = 0;
        return BIG_OK;
    }
    BigNumber g;
    BigNumber q;
    BIG_SCRUB(g);
    BIG_SCRUB(q);
    bigGcd(a, b, g);
    // Dividing before multiplying keeps the intermediate no larger than the result, so overflow is
    // reported only when the lcm itself does not fit: 12 and 18 give 12 / 6 · 18 = 36.
    bigDivMod(a, g, q, nullptr);
    return bigMul(q, b, r);
}

int bigSqrt(const BigDigit* a, BigDigit* r) {
    int bits = bigBitLength(a);
    if (bits == 0) {
        r[0] = 0;
        return BIG_OK;
    }
    struct State {
        BigNumber x, y, q;
    } st;
    BIG_SCRUB(st);
    st.x[0] = 0;
    // The start, a power of two above the root, makes the iteration fall towards it from above.
    // For a = 10 it is 4, then (4 + 2) / 2 = 3, then 3 again.
    bigSetBit(st.x, (bits + 1) / 2);
    for (;;) {
        bigDivMod(a, st.x, st.q, nullptr);
        bigAdd(st.x, st.q, st.y);
        bigShiftRight1(st.y);
        // The first step that no longer falls means x is the root rounded down.
        if (bigCompare(st.y, st.x) >= 0) break;
        bigCopy(st.x, st.y);
    }
    bigCopy(r, st.x);
    return BIG_OK;
}

namespace {
// Marks which residues occur as squares for four small moduli, so that most non-squares are
// rejected without a root.
struct SquareTables {
    bool mod64[64];
    bool mod63[63];
    bool mod65[65];
    bool mod11[11];
};

const SquareTables& squareTables() {
    static const SquareTables tables = [] {
        SquareTables t{};
        for (int i = 0; i < 64; ++i) t.mod64[(i * i) % 64] = true;
        for (int i = 0; i < 63; ++i) t.mod63[(i * i) % 63] = true;
        for (int i = 0; i < 65; ++i) t.mod65[(i * i) % 65] = true;
        for (int i = 0; i < 11; ++i) t.mod11[(i * i) % 11] = true;
        return t;
    }();
    return tables;
}
}  // namespace

int bigIsSquare(const BigDigit* a, BigDigit* root) {
    const SquareTables& t = squareTables();
    if (!t.mod64[(lengthOf(a) ? a[1] : 0) & 63]) return 0;
    // 45045 is 63·65·11, so one long division serves three tables: r mod 63 equals a mod 63, and
    // likewise for 65 and 11.
    uint32_t r = bigModDigit(a, 45045);
    bool candidate = t.mod63[r % 63] && t.mod65[r % 65] && t.mod11[r % 11];
    bigWipe(1, sizeof r, static_cast<void*>(&r));
    if (!candidate) return 0;
    BigNumber s;
    BigNumber sq;
    BIG_SCRUB(s);
    BIG_SCRUB(sq);
    // The tables can only rule a number out; whether a candidate is a square is settled by
    // squaring its rounded root.
    bigSqrt(a, s);
    bigSquare(s, sq);
    if (!bigEqual(sq, a)) return 0;
    if (root) bigCopy(root, s);
    return 1;
}

int bigJacobi(const BigDigit* a, const BigDigit* n) {
    // (2/n) by n mod 8.
    static const int TWO[8] = {0, 1, 0, -1, 0, -1, 0, 1};
    struct State {
        BigNumber x, y, t;
    } st;
    BIG_SCRUB(st);
    bigCopy(st.x, a);
    bigCopy(st.y, n);
    if (isZero(st.y)) return (lengthOf(st.x) == 1 && st.x[1] == 1) ? 1 : 0;
    // Two even numbers share a factor, so the symbol is 0.
    if (!(st.y[1] & 1) && (isZero(st.x) || !(st.x[1] & 1))) return 0;
    int k = 1;
    int v = bigTwoAdic(st.y, st.y);
    // The twos taken out of n contribute (a/2) once each, so only an odd count matters; an even a,
    // impossible here with an even n, would give 0.
    if (v & 1) k = TWO[(lengthOf(st.x) ? st.x[1] : 0) & 7];
    for (;;) {
        // When x reaches 0, y is the gcd of the odd parts; anything but 1 makes the symbol 0.
        if (isZero(st.x)) return (lengthOf(st.y) == 1 && st.y[1] == 1) ? k : 0;
        v = bigTwoAdic(st.x, st.x);
        if (v & 1) k *= TWO[st.y[1] & 7];
        // Reciprocity: swapping two odd numbers flips the sign when both are 3 modulo 4, that is
        // when bit 1 is set in both. For 3 and 7 it flips, the next pair 1 and 3 does not, and the
        // result is -1.
        if (st.x[1] & st.y[1] & 2) k = -k;
        bigMod(st.y, st.x, st.t);
        bigCopy(st.y, st.x);
        bigCopy(st.x, st.t);
    }
}

namespace {
// The search for a non-residue and for a primitive root stops here: for a prime the answer is far
// smaller, so reaching it means the caller's modulus was not what it claimed.
constexpr uint32_t CANDIDATE_LIMIT = 0xFFFF;
}  // namespace

// Finds r with r² = a modulo the prime p. Returns -1, with r unchanged, when there is no root or p
// turns out not to behave like an odd prime.
int bigModSqrtPrime(const BigDigit* a, const BigDigit* p, BigDigit* r) {
    if (isZero(p)) return BIG_DIVISION_BY_ZERO;
    struct State {
        BigNumber x, q, z, c, root, t, b, t2, e, check;
    } st;
    BIG_SCRUB(st);
    bigMod(a, p, st.x);
    // Modulo 2 both residues are their own roots.
    if (lengthOf(p) == 1 && p[1] == 2) return bigCopy(r, st.x);
    if (!(p[1] & 1)) return -1;
    if (isZero(st.x)) {
        r[0] = 0;
        return BIG_OK;
    }
    if (bigJacobi(st.x, p) == -1) return -1;
    bigSubDigit(p, 1, st.q);
    // Now p - 1 = q · 2^s with q odd.
    int s = bigTwoAdic(st.q, st.q);
    // With s = 1 a residue already has x^q = 1, so the loop below has nothing to do and no
    // non-residue is needed.
    if (s > 1) {
        uint32_t z = 2;
        for (; z <= CANDIDATE_LIMIT; ++z) {
            bigFromWord(st.z, z);
            if (bigCompare(st.z, p) >= 0) return -1;
            if (bigJacobi(st.z, p) == -1) break;
        }
        if (z > CANDIDATE_LIMIT) return -1;
        bigModExp(st.z, st.q, st.c, p);
    }
    bigAddDigit(st.q, 1, st.e);
    bigShiftRight1(st.e);
    bigModExp(st.x, st.e, st.root, p);
    bigModExp(st.x, st.q, st.t, p);
    int m = s;
    // root² = x·t holds on every pass, so root is the answer once t is 1. For a = 10, p = 13: q =
    // 3, s = 2, z = 2, c = 8, root = 9, t = 12. One pass multiplies root by 8, giving 7, and t
    // becomes 1; 7² = 49 is 10 modulo 13.
    while (!(lengthOf(st.t) == 1 && st.t[1] == 1)) {
        int i = 1;
        bigModSquare(st.t, st.t2, p);
        while (i < m && !(lengthOf(st.t2) == 1 && st.t2[1] == 1)) {
            bigModSquare(st.t2, st.t2, p);
            ++i;
        }
        // i is the number of squarings that take t to 1. It is below m for a prime p; reaching m
        // means p is not prime, and stopping here keeps the exponent m - i - 1 from going
        // negative.
        if (i >= m) return -1;
        bigModExpPow2(st.c, m - i - 1, st.b, p);
        bigModMul(st.root, st.b, st.root, p);
        bigModSquare(st.b, st.c, p);
        bigModMul(st.t, st.c, st.t, p);
        m = i;
    }
    // For a composite p the steps above can end in a value that is no root, so the result is
    // tested before it is handed out.
    bigModSquare(st.root, st.check, p);
    if (!bigEqual(st.check, st.x)) return -1;
    return bigCopy(r, st.root);
}

int bigModSqrtProduct(const BigDigit* a, const BigDigit* p, const BigDigit* q, BigDigit* r) {
    if (isZero(p) || isZero(q)) return BIG_DIVISION_BY_ZERO;
    struct State {
        BigNumber rp, rq, n, g, u, v, t1, t2;
        int su, sv;
    } st;
    BIG_SCRUB(st);
    if (bigMul(p, q, st.n) != BIG_OK) return BIG_OVERFLOW;
    if (bigModSqrtPrime(a, p, st.rp) != BIG_OK) return -1;
    if (bigModSqrtPrime(a, q, st.rq) != BIG_OK) return -1;
    bigExtendedGcd(p, q, st.g, st.u, &st.su, st.v, &st.sv);
    // The combination needs p and q without a common factor; p = q also ends here.
    if (!(lengthOf(st.g) == 1 && st.g[1] == 1)) return -1;
    // x = rp·v·q + rq·u·p (mod pq), since u·p + v·q = 1.
    bigModMul(st.v, q, st.t1, st.n);
    bigModMul(st.t1, st.rp, st.t1, st.n);
    // The product was formed with the coefficient's magnitude; a negative coefficient is applied
    // by taking the residue's complement to n.
    if (st.sv < 0 && !isZero(st.t1)) bigSub(st.n, st.t1, st.t1);
    bigModMul(st.u, p, st.t2, st.n);
    bigModMul(st.t2, st.rq, st.t2, st.n);
    if (st.su < 0 && !isZero(st.t2)) bigSub(st.n, st.t2, st.t2);
    bigModAdd(st.t1, st.t2, r, st.n);
    return BIG_OK;
}

// Merges the pairs one at a time: x solves the pairs so far and is below M, the product of their
// moduli. Returns 1 with r = 0 for an empty list and 2 when two moduli share a factor.
int bigChineseRemainder(int count, const BigResidue* pairs, BigDigit* r) {
    if (count <= 0) {
        r[0] = 0;
        return 1;
    }
    struct State {
        BigNumber x, M, g, ri, diff, inv, t, next;
    } st;
    BIG_SCRUB(st);
    if (isZero(pairs[0].modulus)) return BIG_DIVISION_BY_ZERO;
    bigMod(pairs[0].remainder, pairs[0].modulus, st.x);
    bigCopy(st.M, pairs[0].modulus);
    for (int i = 1; i < count; ++i) {
        const BigDigit* mi = pairs[i].modulus;
        if (isZero(mi)) return BIG_DIVISION_BY_ZERO;
        bigGcd(st.M, mi, st.g);
        if (!(lengthOf(st.g) == 1 && st.g[1] == 1)) return 2;
        if (bigMul(st.M, mi, st.next) != BIG_OK) return BIG_OVERFLOW;
        // x += M · ((ri - x) · M^-1 mod mi)
        bigMod(pairs[i].remainder, mi, st.ri);
        bigModSub(st.ri, st.x, st.diff, mi);
        bigModInverse(st.M, mi, st.g, st.inv);
        bigModMul(st.diff, st.inv, st.t, mi);
        // t is below mi, so x + M·t stays below M·mi, which was checked to fit. For remainder 2
        // modulo 3 and 3 modulo 5: the difference is 1, the inverse of 3 is 2, and x = 2 + 3·2 =
        // 8.
        bigMul(st.M, st.t, st.t);
        bigAdd(st.x, st.t, st.x);
        bigCopy(st.M, st.next);
    }
    bigCopy(r, st.x);
    return BIG_OK;
}

// factors[0] is p - 1 and factors[1] to factors[count] its prime factors, so the array has count +
// 1 entries. g is primitive when g^((p - 1) / f) is not 1 for any of them. For p = 7 with 6, 2, 3:
// 2^3 = 1 rules out 2, while 3^3 = 6 and 3^2 = 2 make 3 the answer.
int bigPrimitiveRoot(int count, const BigDigit* const* factors, BigDigit* r) {
    const BigDigit* order = factors[0];
    // p - 1 must be even, so that p is odd as the Montgomery exponentiation requires.
    if (isZero(order) || (order[1] & 1)) return -1;
    struct State {
        BigNumber p, e, x;
    } st;
    BIG_SCRUB(st);
    if (bigAddDigit(order, 1, st.p) != BIG_OK) return -1;
    for (uint32_t g = 2; g <= CANDIDATE_LIMIT; ++g) {
        bigFromWord(st.x, g);
        if (bigCompare(st.x, st.p) >= 0) break;
        uint32_t root = intSqrt(g);
        // A perfect square has at most half the full order, so it is passed over without any
        // exponentiation.
        if (root * root == g) continue;
        bool primitive = true;
        for (int i = 1; i <= count && primitive; ++i) {
            if (bigDivMod(order, factors[i], st.e, nullptr) != BIG_OK) return -1;
            bigMontExpDigitBase(BigDigit(g), st.e, st.x, st.p);
            if (lengthOf(st.x) == 1 && st.x[1] == 1) primitive = false;
        }
        if (primitive) {
            bigFromWord(r, g);
            return BIG_OK;
        }
    }
    return -1;
}

namespace {
// The primes below 65536 as gaps from the previous prime, the first entry being 2.
const BigDigit* primeGaps() {
    static const struct Table {
        BigDigit gap[BIG_SMALL_PRIME_COUNT];
        Table() {
            static bool composite[65536];
            int count = 0;
            int last = 0;
            for (int i = 2; i < 65536; ++i) {
                if (composite[i]) continue;
                // Gaps fit a 16-bit digit, and users rebuild the primes by adding them up: 2, 1,
                // 2, 2, 4 stand for 2, 3, 5, 7, 11. The table is built once, on the first call.
                gap[count++] = BigDigit(i - last);
                last = i;
                for (int j = i * 2; j < 65536; j += i) composite[j] = true;
            }
        }
    } table;
    return table.gap;
}
}  // namespace

// Tries the first count primes in rising order. Returns 0 when none divides a, 1 when a is itself
// the prime found, otherwise that prime: 15 gives 3, and 7 gives 1 once four primes are tried.
// Zero counts as divisible by 2.
int bigSmallFactor(const BigDigit* a, int count) {
    if (count > BIG_SMALL_PRIME_COUNT) count = BIG_SMALL_PRIME_COUNT;
    const BigDigit* gaps = primeGaps();
    int n = lengthOf(a);
    uint32_t prime = 0;
    for (int i = 0; i < count; ++i) {
        prime += gaps[i];
        if (rawDivModDigit(a + 1, n, BigDigit(prime), nullptr) == 0) {
            return (n == 1 && a[1] == prime) ? 1 : int(prime);
        }
    }
    return 0;
}

// Returns how often 2 divides a and stores the odd part: 12 gives 2 and leaves 3. Zero gives 0 and
// stays zero, since the digit search below would find no set bit. r may be a.
int bigTwoAdic(const BigDigit* a, BigDigit* r) {
    int n = lengthOf(a);
    if (n == 0) {
        r[0] = 0;
        return 0;
    }
    int zeros = 0;
    while (a[zeros / 16 + 1] == 0) zeros += 16;
    while (!((a[zeros / 16 + 1] >> (zeros % 16)) & 1)) ++zeros;
    if (r != a) bigCopy(r, a);
    bigShift(r, -zeros);
    return zeros;
}

int bigIsProbablePrime(const BigDigit* a, int count, int rounds) {
    int n = lengthOf(a);
    if (n == 0 || (n == 1 && a[1] == 1)) return 0;
    int small = bigSmallFactor(a, count < 0 ? 0 : count);
    if (small == 1) return 1;
    if (small >= 2) return 0;
    // Reached by an even number when count is 0; the Montgomery exponentiation below needs an odd
    // modulus.
    if (!(a[1] & 1)) return (n == 1 && a[1] == 2) ? 1 : 0;
    int bits = bigBitLength(a);
    if (rounds <= 0) {
        static const struct {
            int limit;
            int rounds;
        } TABLE[] = {{72, 37},  {104, 32}, {136, 25}, {196, 19}, {219, 15}, {234, 13},
                     {251, 12}, {272, 11}, {299, 10}, {331, 9},  {374, 8},  {432, 7},
                     {513, 6},  {637, 5},  {846, 4},  {1274, 3}, {2860, 2}};
        rounds = 1;
        // Larger numbers get fewer rounds: 512 bits take the row for 513, so 6 rounds, and above
        // 2860 bits one round remains.
        for (const auto& row : TABLE) {
            if (bits <= row.limit) {
                rounds = row.rounds;
                break;
            }
        }
    }
    if (rounds > BIG_SMALL_PRIME_COUNT) rounds = BIG_SMALL_PRIME_COUNT;
    struct State {
        BigNumber minus1, t, x;
    } st;
    BIG_SCRUB(st);
    bigSubDigit(a, 1, st.minus1);
    // a - 1 = t · 2^s with t odd, the split that each round works on.
    int s = bigTwoAdic(st.minus1, st.t);
    const BigDigit* gaps = primeGaps();
    uint32_t base = 0;
    for (int round = 0; round < rounds; ++round) {
        base += gaps[round];
        // A base equal to a would read as a witness; a is then that prime.
        if (n == 1 && a[1] == base) return 1;
        bigMontExpDigitBase(BigDigit(base), st.t, st.x, a);
        if (lengthOf(st.x) == 1 && st.x[1] == 1) continue;
        // For a prime, base^t is 1 or one of its first s - 1 repeated squarings hits a - 1; a base
        // that does neither proves a composite. For 13, t = 3 and s = 2: 2^3 = 8, and 8² = 64 is
        // 12, so the round passes.
        bool reached = bigEqual(st.x, st.minus1);
        for (int i = 1; i < s && !reached; ++i) {
            bigModSquare(st.x, st.x, a);
            reached = bigEqual(st.x, st.minus1);
        }
        if (!reached) return 0;
    }
    return 1;
}

// out[0] receives the number of primes and the primes follow from out[1], so capacity must be one
// more than the primes wanted. If they do not all fit, those that did are kept and counted and
// BIG_OVERFLOW is returned.
int bigSmallPrimes(uint32_t limit, uint32_t* out, int capacity) {
    if (!out) return BIG_NULL_POINTER;
    if (capacity < 1) return BIG_OVERFLOW;
    int count = 0;
    auto add = [&](uint32_t prime) {
        if (count + 1 >= capacity) return false;
        out[++count] = prime;
        return true;
    };
    bool full = false;
    if (limit >= 2) full = !add(2);
    // Odd numbers sieved a window at a time, with the table primes as sieving primes (every composite
    // below 2^32 has a factor below 65536).
    constexpr uint32_t WINDOW = 8192;  // odd numbers per window
    bool composite[WINDOW];
    const BigDigit* gaps = primeGaps();
    // 64-bit positions let the window pass 2^32 without wrapping when limit is close to it.
    // composite[i] stands for the odd number low + 2i.
    for (uint64_t low = 3; !full && low <= limit; low += 2 * WINDOW) {
        uint64_t high = low + 2 * WINDOW;  // exclusive, odd
        memset(composite, 0, sizeof composite);
        uint64_t prime = 2;
        for (int i = 1; i < BIG_SMALL_PRIME_COUNT; ++i) {
            prime += gaps[i];
            if (prime * prime >= high) break;
            // Multiples below prime² have a smaller prime factor and are struck out by that one.
            uint64_t first = prime * prime;
            // Moves up to the first odd multiple in the window. For low = 16387 and prime 5 this
            // is 16390, which is even, so 16395, at index 4.
            if (first < low) first = (low + prime - 1) / prime * prime;
            if (!(first & 1)) first += prime;
            for (uint64_t m = first; m < high; m += 2 * prime) composite[(m - low) / 2] = true;
        }
        for (uint32_t i = 0; i < WINDOW && !full; ++i) {
            uint64_t v = low + 2 * uint64_t(i);
            if (v > limit) break;
            if (!composite[i]) full = !add(uint32_t(v));
        }
    }
    out[0] = uint32_t(count);
    return full ? BIG_OVERFLOW : count;
}

uint32_t intSqrt(uint32_t v) {
    if (v == 0) return 0;
    int bits = 32;
    while (!(v & (1u << (bits - 1)))) --bits;
    // The same descent as in bigSqrt; the start is at most 65536, so x + v / x does not overflow
    // 32 bits.
    uint32_t x = 1u << ((bits + 1) / 2);  // at or above the root
    for (;;) {
        uint32_t y = (x + v / x) / 2;
        if (y >= x) return x;
        x = y;
    }
}

// ---- conversion ----

namespace {
const char DIGITS[] = "0123456789abcdef";
// The number-to-text functions return this one buffer, so a text must be copied before the next
// such call.
char textBuffer[BIG_MAX_TEXT + 1];
// Shared in the same way by the results of bigToBytes.
uint8_t byteBuffer[BIG_MAX_BYTES];
}  // namespace

const char* bigToText(const BigDigit* a, int base, int prefix) {
    if (!a || base < 2 || base > 16) return nullptr;
    // Peel off as many base digits at once as fit below 65536.
    uint32_t chunk = uint32_t(base);
    int perChunk = 1;
    // For base 10 a chunk is 10000 with 4 digits; for base 16 it is 4096 with 3, since 65536 no
    // longer fits a digit.
    while (chunk * uint32_t(base) <= 0xFFFF) {
        chunk *= uint32_t(base);
        ++perChunk;
    }
    BigDigit t[D];
    BIG_SCRUB(t);
    int n = lengthOf(a);
    memcpy(t, a + 1, size_t(n) * sizeof(BigDigit));
    size_t len = 0;
    uint32_t rest = 0;
    BIG_SCRUB(rest);
    while (n > 0) {
        rest = rawDivModDigit(t, n, BigDigit(chunk), t);
        n = trimmed(t, n);
        // A lower chunk gives all its digits, zeros included; the top one stops when rest is used
        // up, so no leading zeros appear. 120005 yields 5, 0, 0, 0 and then 2, 1, which reads
        // correctly after the reversal.
        for (int i = 0; i < perChunk && (n > 0 || rest > 0); ++i) {
            textBuffer[len++] = DIGITS[rest % uint32_t(base)];
            rest /= uint32_t(base);
        }
    }
    if (len == 0) textBuffer[len++] = '0';
    // The text is still back to front, so the prefix goes in reversed: 'x' then '0' becomes "0x".
    if (prefix) {
        if (base == 2) {
            textBuffer[len++] = 'b';
            textBuffer[len++] = '0';
        } else if (base == 8) {
            textBuffer[len++] = '0';
        } else if (base == 16) {
            textBuffer[len++] = 'x';
            textBuffer[len++] = '0';
        }
    }
    textBuffer[len] = 0;
    return reverseText(textBuffer);
}

const char* bigToHex(const BigDigit* a) {
    return bigToText(a, 16, 0);
}
const char* bigToDecimal(const BigDigit* a) {
    return bigToText(a, 10, 0);
}
const char* bigToOctal(const BigDigit* a) {
    return bigToText(a, 8, 0);
}
const char* bigToBinary(const BigDigit* a) {
    return bigToText(a, 2, 0);
}

int bigFromText(const char* text, int base, BigDigit* r) {
    if (!text || !r) return BIG_NULL_POINTER;
    if (base < 2 || base > 16) return BIG_BAD_BASE;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && isspace(*p)) ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X' || p[1] == 'b' || p[1] == 'B')) p += 2;
    BigNumber acc;
    BIG_SCRUB(acc);
    acc[0] = 0;
    int code = BIG_OK;
    for (; *p; ++p) {
        if (isspace(*p)) continue;
        // Reading ends at the first character that is no digit of the base and keeps the value so
        // far. A text without digits gives 0 and BIG_OK.
        if (!isxdigit(*p)) break;
        int digit = isdigit(*p) ? *p - '0' : toLowerChar(*p) - 'a' + 10;
        if (digit >= base) break;
        // After an overflow the loop goes on with the low 256 digits, and the code stays
        // BIG_OVERFLOW to the end.
        if (bigMulDigit(acc, BigDigit(base), acc) != BIG_OK) code = BIG_OVERFLOW;
        if (bigAddDigit(acc, BigDigit(digit), acc) != BIG_OK) code = BIG_OVERFLOW;
    }
    bigCopy(r, acc);
    return code;
}

const uint8_t* bigToBytes(const BigDigit* a, size_t* count) {
    if (!a) return nullptr;
    int n = lengthOf(a);
    size_t len = 0;
    for (int i = n; i >= 1; --i) {
        // Highest digit first and high byte first, so 0x10203 becomes 00 01 02 03 before the
        // leading zero is dropped.
        byteBuffer[len++] = uint8_t(a[i] >> 8);
        byteBuffer[len++] = uint8_t(a[i]);
    }
    // Drop the leading zero byte of the top digit; 0 keeps one zero byte.
    size_t skip = (len > 0 && byteBuffer[0] == 0) ? 1 : 0;
    if (len == 0) {
        byteBuffer[0] = 0;
        len = 1;
    } else if (skip) {
        memmove(byteBuffer, byteBuffer + 1, --len);
    }
    if (count) *count = len;
    return byteBuffer;
}

int bigFromBytes(const uint8_t* bytes, size_t count, BigDigit* r) {
    if (!bytes || !r) return BIG_NULL_POINTER;
    int code = BIG_OK;
    if (count > BIG_MAX_BYTES) {
        // Bytes run from the most significant, so surplus ones are cut at the front and the low
        // part is kept.
        bytes += count - BIG_MAX_BYTES;
        count = BIG_MAX_BYTES;
        code = BIG_OVERFLOW;
    }
    BigDigit t[D];
    BIG_SCRUB(t);
    memset(t, 0, sizeof t);
    for (size_t i = 0; i < count; ++i) {
        size_t fromLow = count - 1 - i;  // byte position counted from the least significant
        // The bytes 01 02 03 give digit 0 the value 0x0203 and digit 1 the value 0x0001; an odd
        // count leaves the top digit's high byte zero.
        t[fromLow / 2] = BigDigit(t[fromLow / 2] | (uint32_t(bytes[i]) << (8 * (fromLow % 2))));
    }
    store(r, t, int((count + 1) / 2));
    return code;
}

// The caller's buffer must hold up to 33 characters, for 32 binary digits and the terminator. The
// loop body runs once even for v = 0, giving "0".
char* wordToText(uint32_t v, int base, char* buffer) {
    if (!buffer || base < 2 || base > 16) return nullptr;
    size_t len = 0;
    do {
        buffer[len++] = DIGITS[v % uint32_t(base)];
        v /= uint32_t(base);
    } while (v);
    buffer[len] = 0;
    return reverseText(buffer);
}

char* reverseText(char* text) {
    if (!text) return text;
    size_t n = strlen(text);
    // Swapping up to the middle leaves the middle character of an odd length in place.
    for (size_t i = 0; i < n / 2; ++i) {
        char c = text[i];
        text[i] = text[n - 1 - i];
        text[n - 1 - i] = c;
    }
    return text;
}

char* lowerText(char* text) {
    if (!text) return text;
    for (char* p = text; *p; ++p) *p = char(toLowerChar(static_cast<unsigned char>(*p)));
    return text;
}

char* upperText(char* text) {
    if (!text) return text;
    for (char* p = text; *p; ++p) *p = char(toUpperChar(static_cast<unsigned char>(*p)));
    return text;
}

// Changes the letters A to Z alone, independent of the locale, and returns any other value as it
// came.
int toLowerChar(int c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

int toUpperChar(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

}  // namespace Tovask
