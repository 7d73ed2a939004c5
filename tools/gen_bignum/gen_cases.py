#!/usr/bin/env python3
# Makes tests/tovask/bignum/cases.txt: expected results of the big-number module and of the two random
# generators, computed with plain Python integers. Run from the repository root:
#     python3 tools/gen_bignum/gen_cases.py
# The inputs come from a fixed random seed, so a run reproduces the committed file.
#
# Line format: an operation name, then its fields separated by blanks. Numbers are lower-case hex
# ("0" for zero), small integers (codes, counts, bit positions) decimal, texts and byte strings hex
# of their bytes ("." when empty). Lines starting with '#' are comments.
import pathlib
import random
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import bbs_modulus  # noqa: E402

OUT = pathlib.Path("tests/tovask/bignum/cases.txt")
BITS = 4096
M = 1 << BITS
MAXV = M - 1
rng = random.Random(20031219)
lines = []


def h(v):
    return format(v, "x")


def hb(data):
    return data.hex() if data else "."


def emit(*fields):
    lines.append(" ".join(str(f) for f in fields))


def digits_of(v):
    return (v.bit_length() + 15) // 16


# ---- value sources ----

def rand_bits(bits):
    return rng.getrandbits(bits) | (1 << (bits - 1)) if bits > 0 else 0


def rand_digits(n):
    return rand_bits(16 * n) if n else 0


def patterned(n):
    """Values whose digits are mostly 0 and 0xFFFF, where carries and borrows run long."""
    v = 0
    for _ in range(n):
        v = (v << 16) | rng.choice([0, 0xFFFF, 0xFFFF, 0x8000, 1, rng.getrandbits(16)])
    return v


EDGES = [0, 1, 2, 0xFFFF, 0x10000, 0xFFFFFFFF, 1 << 32, (1 << 64) - 1, 1 << 64, (1 << 2048) - 1,
         1 << 2048, (1 << 4095), MAXV - 1, MAXV]


def some_values(count, max_digits=256):
    out = list(EDGES)
    for _ in range(count):
        n = rng.randint(1, max_digits)
        out.append(rng.choice([rand_digits(n), patterned(n)]))
    return out


# ---- arithmetic modulo 2^4096 ----

def wrap(v):
    if v >= M:
        return v % M, -2
    if v < 0:
        return v % M, -3
    return v, 0


def gen_arith():
    vals = some_values(30)
    pairs = [(MAXV, 1), (0, 1), (1, 0), (MAXV, MAXV), (1 << 4095, 2), (1 << 2048, 1 << 2048),
             ((1 << 2048) - 1, (1 << 2048) + 1), (0x10000, 0xFFFF)]
    for _ in range(40):
        pairs.append((rng.choice(vals), rng.choice(vals)))
    for a, b in pairs:
        emit("add", h(a), h(b), h(wrap(a + b)[0]), wrap(a + b)[1])
        emit("sub", h(a), h(b), h(wrap(a - b)[0]), wrap(a - b)[1])
        emit("mul", h(a), h(b), h(wrap(a * b)[0]), wrap(a * b)[1])
    for a in vals:
        emit("sqr", h(a), h(wrap(a * a)[0]), wrap(a * a)[1])
        emit("inc", h(a), h(wrap(a + 1)[0]), wrap(a + 1)[1])
        emit("dec", h(a), h(wrap(a - 1)[0]), wrap(a - 1)[1])
        emit("shl1", h(a), h(wrap(a << 1)[0]), wrap(a << 1)[1])
        emit("shr1", h(a), h(a >> 1), -3 if a == 0 else 0)
        d = rng.choice([0, 1, 2, 0xFFFF, 0x8000, rng.getrandbits(16)])
        emit("addd", h(a), d, h(wrap(a + d)[0]), wrap(a + d)[1])
        emit("subd", h(a), d, h(wrap(a - d)[0]), wrap(a - d)[1])
        emit("muld", h(a), d, h(wrap(a * d)[0]), wrap(a * d)[1])
    for a in vals[:12]:
        for k in [0, 1, 15, 16, 17, 100, 4095, 4096, 4097, -1]:
            r = a if k > 4096 else (0 if k <= 0 else a % (1 << k))
            emit("modpow2", h(a), k, h(r))
    shifts = [(1 << 16, -17), (1 << 16, -18), (1, 4096), (1, 4095), (0, 5), (0, -1), (MAXV, 1),
              (MAXV, -4096), (MAXV, -4097), (3, 4094), (3, 4095)]
    for _ in range(40):
        shifts.append((rng.choice(vals), rng.randint(-300, 300)))
    for a, k in shifts:
        bits = a.bit_length()
        if k > 0:
            r, code = (a << k) % M, (-2 if bits > 0 and bits + k > BITS else 0)
        elif k < 0:
            r, code = (0, -3) if -k > bits else (a >> -k, 0)
        else:
            r, code = a, 0
        emit("shift", h(a), k, h(r), code)


# ---- division ----

def knuth_addbacks(u, v):
    """How often the long division of u by v (v of two or more digits) needs its add-back step."""
    ud = [(u >> (16 * i)) & 0xFFFF for i in range(digits_of(u))]
    vd = [(v >> (16 * i)) & 0xFFFF for i in range(digits_of(v))]
    nb, na = len(vd), len(ud)
    if nb < 2 or na < nb or u < v:
        return 0
    s = 16 - vd[-1].bit_length()
    vn = (v << s)
    un = (u << s)
    vs = [(vn >> (16 * i)) & 0xFFFF for i in range(nb)]
    us = [(un >> (16 * i)) & 0xFFFF for i in range(na + 1)]
    top, second = vs[-1], vs[-2]
    count = 0
    for j in range(na - nb, -1, -1):
        pair = (us[j + nb] << 16) | us[j + nb - 1]
        if us[j + nb] == top:
            est, rest = 0xFFFF, pair - 0xFFFF * top
        else:
            est, rest = pair // top, pair % top
        for _ in range(2):
            if rest > 0xFFFF or est * second <= ((rest << 16) | us[j + nb - 2]):
                break
            est -= 1
            rest += top
        window = sum(us[j + i] << (16 * i) for i in range(nb + 1))
        window -= est * vn
        if window < 0:
            count += 1
            window += vn
        for i in range(nb + 1):
            us[j + i] = (window >> (16 * i)) & 0xFFFF
    return count


def find_addback_cases(wanted):
    found = []
    # The classic shape: dividend digits 0x7fff 0x8000 0 0 over divisor 0x8000 0 1.
    found.append(((0x7FFF << 48) | (0x8000 << 32), (0x8000 << 32) | 1))
    found.append(((0x8000 << 48) | (0x7FFF << 32) | 0xFFFF_FFFF, (0x8000 << 32) | 0xFFFF))
    # u = q·v - 1 with a small low part of v: the estimate from the top words is q, one too many.
    tries = 0
    while len(found) < wanted and tries < 10000:
        tries += 1
        nb = rng.randint(3, 8)
        low_digits = nb - 2
        q = rng.randint(2, 0xFFFF)
        top = rng.getrandbits(32) | (1 << 31)
        v = (top << (16 * low_digits)) | rng.randint(1, (1 << (16 * low_digits)) // q)
        v >>= rng.choice([0, 0, 3, 15])
        lead = rng.getrandbits(16 * rng.randint(0, 3))
        u = ((lead << 16) + q) * v - 1
        if knuth_addbacks(u, v):
            found.append((u, v))
    return found


def estimate_corrections(u, v):
    """The most corrections a quotient-digit estimate of u / v needed (0, 1 or 2)."""
    nb, na = digits_of(v), digits_of(u)
    if nb < 2 or u < v:
        return 0
    s = 16 - ((v >> (16 * (nb - 1))) & 0xFFFF).bit_length()
    vn, un = v << s, u << s
    vs = [(vn >> (16 * i)) & 0xFFFF for i in range(nb)]
    us = [(un >> (16 * i)) & 0xFFFF for i in range(na + 1)]
    top, second, most = vs[-1], vs[-2], 0
    for j in range(na - nb, -1, -1):
        pair = (us[j + nb] << 16) | us[j + nb - 1]
        est, rest = (0xFFFF, pair - 0xFFFF * top) if us[j + nb] == top else (pair // top, pair % top)
        count = 0
        for _ in range(2):
            if rest > 0xFFFF or est * second <= ((rest << 16) | us[j + nb - 2]):
                break
            est, rest, count = est - 1, rest + top, count + 1
        most = max(most, count)
        window = sum(us[j + i] << (16 * i) for i in range(nb + 1)) - est * vn
        if window < 0:
            window += vn
        for i in range(nb + 1):
            us[j + i] = (window >> (16 * i)) & 0xFFFF
    return most


def find_double_correction_cases(wanted):
    found = []
    while len(found) < wanted:
        v = (0x8000 << 16) | rng.choice([0xFFFF, 0xFFFE, rng.getrandbits(16)])
        v = (v << (16 * rng.randint(1, 3))) | rng.getrandbits(16)
        u = rng.randint(0x8000, 0xFFFF) * v + rng.randrange(v)
        if estimate_corrections(u, v) == 2:
            found.append((u, v))
    return found


def gen_division():
    cases = [(0, 5), (4, 5), (5, 5), (MAXV, 1), (MAXV, MAXV), (MAXV, 0xFFFF), (MAXV, 0x10000),
             (1 << 4095, (1 << 2048) + 1), (123456789, 0)]
    vals = some_values(30)
    for _ in range(60):
        a, b = rng.choice(vals), rng.choice(vals)
        cases.append((max(a, b), min(a, b)))
    for _ in range(30):
        cases.append((rng.choice(vals), rng.choice([1, 2, 3, 0xFFFF, 0x8000, rng.getrandbits(16) | 1])))
    addbacks = find_addback_cases(12)
    cases += addbacks
    cases += find_double_correction_cases(8)
    for a, b in cases:
        if b == 0:
            emit("divmod", h(a), h(b), "0", "0", -1)
        else:
            emit("divmod", h(a), h(b), h(a // b), h(a % b), 0)
    for a in vals[:15] + [a for a, _ in addbacks[:4]]:
        for d in [0, 1, 3, 10, 0xFFFF, 0x8000, rng.getrandbits(16)]:
            if d == 0:
                emit("divmodd", h(a), d, "0", "0", -1)
                emit("modd", h(a), d, 0xFFFF)
            else:
                emit("divmodd", h(a), d, h(a // d), h(a % d), 0)
                emit("modd", h(a), d, a % d)
    emit("# divisions above that need the add-back step:", len(addbacks))


# ---- modular arithmetic, Montgomery, exponentiation ----

def mont_inverse(m):
    return -7 if m % 2 == 0 else (-pow(m & 0xFFFF, -1, 1 << 16)) % (1 << 16)


def mont_r(m):
    return 1 << (16 * digits_of(m))


def exp_expected(b, e, m, mont):
    if m == 0:
        return 0, -1
    if mont and m % 2 == 0:
        return 0, -7
    if m == 1:
        return 0, 0
    if e == 0:
        return 1, 0
    if b == 0:
        return 0, 0
    return pow(b, e, m), 0


def window_width(n):
    k = 1
    for t in [8, 24, 69, 196, 538, 1433, 3714]:
        if n - 1 > t:
            k += 1
    return k


def gen_modular():
    vals = some_values(30, 128)
    mods = [0, 1, 2, 3, 0xFFFF, 0x10001, (1 << 64) + 13, (1 << 1024) - 1, rand_bits(1024), rand_bits(2048),
            rand_bits(2048) | 1, rand_bits(512) & ~1, MAXV, 1 << 4095]
    for m in mods:
        for _ in range(4):
            a, b = rng.choice(vals), rng.choice(vals)
            if m == 0:
                for op in ("modadd", "modsub", "modmul"):
                    emit(op, h(a), h(b), h(m), "0", -1)
                emit("modsqr", h(a), h(m), "0", -1)
                emit("congruent", h(a), h(b), h(m), -1)
                continue
            emit("modadd", h(a), h(b), h(m), h((a + b) % m), 0)
            emit("modsub", h(a), h(b), h(m), h((a - b) % m), 0)
            emit("modmul", h(a), h(b), h(m), h((a * b) % m), 0)
            emit("modsqr", h(a), h(m), h((a * a) % m), 0)
            d = rng.choice([0, 1, 0xFFFF, rng.getrandbits(16)])
            emit("modaddd", h(a), d, h(m), h((a + d) % m))
            emit("modsubd", h(a), d, h(m), h((a - d) % m))
            emit("modmuld", h(a), d, h(m), h((a * d) % m))
            emit("congruent", h(a), h(b), h(m), int(a % m == b % m))
            emit("congruent", h(a), h(a + m * 3 if a + 3 * m < M else a), h(m), 1)
    for m in [0, 2, 65537, 1, 3, 0xFFFF, 0x10001 * 0x10003, rand_bits(1024) | 1, rand_bits(2048) | 1,
              rand_bits(4096) | 1, rand_bits(300) | 1]:
        emit("montinv", h(m), mont_inverse(m))
    for m in [3, 0xFFFF, 65537, rand_bits(100) | 1, rand_bits(1024) | 1, rand_bits(2048) | 1,
              rand_bits(4096) | 1]:
        minv = mont_inverse(m)
        rinv = pow(mont_r(m), -1, m)
        for _ in range(4):
            a, b = rng.randrange(m), rng.randrange(m)
            emit("montmul", h(a), h(b), h(m), minv, h(a * b * rinv % m), 0)
            emit("montsqr", h(a), h(m), minv, h(a * a * rinv % m), 0)
        big = rng.choice(vals) + m  # an operand at or above m is reduced first
        emit("montmul", h(big % M), h(1), h(m), minv, h((big % M) * rinv % m), 0)
    # Products that are 0 modulo a composite m, where the reduction can land exactly on m.
    for f1, f2 in [(0x10001, 0x10003), (rand_bits(500) | 1, rand_bits(520) | 1), (3, 0xFFFF_FFFF_FFFF_FFFD)]:
        m = f1 * f2
        minv, rinv = mont_inverse(m), pow(mont_r(m), -1, m)
        for _ in range(4):
            a, b = f1 * rng.randrange(1, f2), f2 * rng.randrange(1, f1)
            emit("montmul", h(a), h(b), h(m), minv, h(a * b * rinv % m), 0)
        emit("montmul", h(f1), h(f2), h(m), minv, "0", 0)
    emit("montmul", "5", "7", "0", 0, "0", -1)
    emit("montmul", "5", "7", "10", 0, "0", -7)
    emit("montsqr", "5", "10", 0, "0", -7)

    variants = ["modexp", "modwin", "montwin", "modvar", "montvar"]
    exp_cases = [(5, 0, 1), (0, 0, 7), (0, 5, 7), (5, 0, 7), (0, 0, 1), (3, 5, 0), (2, 10, 1024),
                 (7, 3, 8), (2, 100, 65537), (MAXV, rand_bits(200), (1 << 4095) + 1),
                 (MAXV, rand_bits(150), MAXV - 1), (3, 65537, 0x10001 * 0x10003),
                 (14, 9, 14), (rng.getrandbits(1000), 65537, (1 << 1024) + 1)]
    for bits in [16, 64, 200, 512, 1024, 2048]:
        m = rand_bits(bits)
        exp_cases.append((rng.getrandbits(bits + 5), rand_bits(bits), m | 1))
        exp_cases.append((rng.getrandbits(bits), rand_bits(bits), m & ~1 if m & ~1 else 2))
    # exponents around every variable-window threshold
    for t in [8, 24, 69, 196, 538, 1433, 3714]:
        for e_bits in (t + 1, t + 2):
            exp_cases.append((rng.getrandbits(600), rand_bits(e_bits), rand_bits(600) | 1))
    for b, e, m in exp_cases:
        for v in variants:
            r, code = exp_expected(b, e, m, v.startswith("mont"))
            emit("exp", v, h(b), h(e), h(m), h(r), code)
    for n in [0, 1, 9, 10, 25, 26, 70, 71, 197, 198, 539, 540, 1434, 1435, 3715, 3716, 4096]:
        emit("winwidth", n, window_width(n))
    for d, e, m in [(0, 5, 7), (5, 0, 7), (3, 5, 1), (2, 1000, rand_bits(512) | 1), (0xFFFF, rand_bits(300),
                    rand_bits(1024) | 1), (7, rand_bits(700), rand_bits(800) & ~1), (2, 3, 0), (3, 3, 10)]:
        for v in ("mod", "mont"):
            r, code = exp_expected(d, e, m, v == "mont")
            emit("expdb", v, d, h(e), h(m), h(r), code)
    for b, d, m in [(0, 5, 7), (5, 0, 7), (3, 5, 1), (rng.getrandbits(600), 65535, rand_bits(512) | 1),
                    (rng.getrandbits(600), 0x8001, rand_bits(700) & ~1), (5, 1, 3), (3, 3, 0), (3, 3, 10)]:
        for v in ("mod", "mont"):
            r, code = exp_expected(b, d, m, v == "mont")
            emit("expde", v, h(b), d, h(m), h(r), code)
    for b, k, m in [(3, 0, 7), (3, 1, 7), (0, 4, 7), (5, 3, 1), (5, 3, 0), (rng.getrandbits(900), 50,
                    rand_bits(1000)), (rng.getrandbits(900), 13, rand_bits(1000) | 1)]:
        if m == 0:
            emit("exppow2", h(b), k, h(m), "0", -1)
        else:
            r, code = exp_expected(b, 1 << k, m, False)
            emit("exppow2", h(b), k, h(m), h(r), code)


# ---- bits ----

def gen_bits():
    vals = some_values(8, 64)
    for a in vals:
        emit("bitlen", h(a), a.bit_length())
        for k in [0, 15, 16, rng.randint(0, 4095), 4095, 4096, -1]:
            was = (a >> k) & 1 if k >= 0 else 0
            if 0 <= k <= 4095:
                emit("setbit", h(a), k, h(a | (1 << k)), was)
                emit("clearbit", h(a), k, h(a & ~(1 << k)), was)
            else:
                emit("setbit", h(a), k, h(a), -2)
            emit("testbit", h(a), k, was)
    for _ in range(30):
        a, b = rng.choice(vals), rng.choice(vals)
        emit("and", h(a), h(b), h(a & b), 0)
        emit("or", h(a), h(b), h(a | b), 0)
        emit("xor", h(a), h(b), h(a ^ b), 0)


# ---- number theory ----

def xgcd(a, b):
    old_r, r = a, b
    old_s, s = 1, 0
    old_t, t = 0, 1
    while r:
        q = old_r // r
        old_r, r = r, old_r - q * r
        old_s, s = s, old_s - q * s
        old_t, t = t, old_t - q * t
    return old_r, old_s, old_t


def sign(v):
    return -1 if v < 0 else 1


def kronecker(a, n):
    two = [0, 1, 0, -1, 0, -1, 0, 1]
    if n == 0:
        return 1 if a == 1 else 0
    if a % 2 == 0 and n % 2 == 0:
        return 0
    v = 0
    while n % 2 == 0:
        n //= 2
        v += 1
    k = two[a & 7] if v % 2 else 1
    while True:
        if a == 0:
            return k if n == 1 else 0
        v = 0
        while a % 2 == 0:
            a //= 2
            v += 1
        if v % 2:
            k *= two[n & 7]
        if a & n & 2:
            k = -k
        a, n = n % a, a


def legendre(a, p):
    r = pow(a, (p - 1) // 2, p)
    return -1 if r == p - 1 else r


LIMIT = 0xFFFF


def mod_sqrt_prime(a, p):
    """The root the module's Tonelli-Shanks finds, or None (its -1)."""
    if p == 0:
        return "div0"
    a %= p
    if p == 2:
        return a
    if p % 2 == 0:
        return None
    if a == 0:
        return 0
    if kronecker(a, p) == -1:
        return None
    q, s = p - 1, 0
    while q % 2 == 0:
        q //= 2
        s += 1
    c = 0
    if s > 1:
        z = 2
        while True:
            if z > LIMIT or z >= p:
                return None
            if kronecker(z, p) == -1:
                break
            z += 1
        c = pow(z, q, p)
    x = pow(a, (q + 1) // 2, p)
    t = pow(a, q, p)
    m = s
    while t != 1:
        i, t2 = 1, t * t % p
        while i < m and t2 != 1:
            t2 = t2 * t2 % p
            i += 1
        if i >= m:
            return None
        b = pow(c, 1 << (m - i - 1), p)
        x, c = x * b % p, b * b % p
        t = t * c % p
        m = i
    return x if x * x % p == a else None


def is_prime(n):
    if n < 2:
        return False
    for p in [2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37]:
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for a in [2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41]:
        if a % n == 0:
            continue
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def rand_prime(bits, mod4=None):
    while True:
        p = rand_bits(bits) | 1
        if mod4 is not None and p % 4 != mod4:
            continue
        if is_prime(p):
            return p


SMALL = [p for p in range(2, 65536) if is_prime(p)]
assert len(SMALL) == 6542


def small_factor(a, count):
    for p in SMALL[: min(count, 6542)]:
        if a % p == 0:
            return 1 if a == p else p
    return 0


def rounds_for(bits):
    table = [(72, 37), (104, 32), (136, 25), (196, 19), (219, 15), (234, 13), (251, 12), (272, 11),
             (299, 10), (331, 9), (374, 8), (432, 7), (513, 6), (637, 5), (846, 4), (1274, 3), (2860, 2)]
    for limit, r in table:
        if bits <= limit:
            return r
    return 1


def probable_prime(a, count, rounds):
    if a <= 1:
        return 0
    f = small_factor(a, max(count, 0))
    if f == 1:
        return 1
    if f >= 2:
        return 0
    if a % 2 == 0:
        return 1 if a == 2 else 0
    if rounds <= 0:
        rounds = rounds_for(a.bit_length())
    rounds = min(rounds, 6542)
    t, s = a - 1, 0
    while t % 2 == 0:
        t //= 2
        s += 1
    for base in SMALL[:rounds]:
        if base == a:
            return 1
        x = pow(base, t, a)
        if x == 1:
            continue
        reached = x == a - 1
        i = 1
        while i < s and not reached:
            x = x * x % a
            reached = x == a - 1
            i += 1
        if not reached:
            return 0
    return 1


def isqrt(v):
    import math
    return math.isqrt(v)


def primitive_root(order, factors):
    if order == 0 or order % 2:
        return None
    p = order + 1
    for g in range(2, LIMIT + 1):
        if g >= p:
            break
        if isqrt(g) ** 2 == g:
            continue
        if all(pow(g, order // q, p) != 1 for q in factors):
            return g
    return None


def distinct_prime_factors(n):
    out, d = [], 2
    while d * d <= n:
        if n % d == 0:
            out.append(d)
            while n % d == 0:
                n //= d
        d += 1
    if n > 1:
        out.append(n)
    return out


def gen_number_theory():
    vals = some_values(20, 64)
    pairs = [(0, 0), (0, 5), (5, 0), (12, 18), (1 << 100, 1 << 60), (MAXV, (1 << 2048) - 1),
             (240, 46), (17, 3120), (3, 7)]
    for _ in range(30):
        g = rand_bits(rng.randint(1, 200))
        pairs.append((g * rand_bits(rng.randint(1, 500)), g * rand_bits(rng.randint(1, 500))))
    for _ in range(10):
        pairs.append((rng.choice(vals), rng.choice(vals)))
    for a, b in pairs:
        import math
        emit("gcd", h(a), h(b), h(math.gcd(a, b)), 0)
        g, u, v = xgcd(a, b)
        assert g == a * u + b * v
        emit("xgcd", h(a), h(b), h(g), h(abs(u)), sign(u), h(abs(v)), sign(v))
        lcm = 0 if a == 0 or b == 0 else a * b // g
        emit("lcm", h(a), h(b), h(lcm % M), -2 if lcm >= M else 0)
    for a, m in [(3, 7), (10, 17), (6, 9), (0, 5), (5, 1), (5, 0), (rng.getrandbits(1000), rand_prime(512)),
                 (rng.getrandbits(1000), rand_bits(1024)), (MAXV, (1 << 4095) + 1)]:
        if m == 0:
            emit("modinv", h(a), h(m), "0", "0", -1)
            continue
        import math
        g = math.gcd(a % m, m)
        inv = pow(a, -1, m) if g == 1 else 0
        emit("modinv", h(a), h(m), h(g), h(inv), 0)
    squares = [0, 1, 4, 2, 3, 15, 16, 17, (1 << 4094), (1 << 4095), (0xFFFF) ** 2, 45045 ** 2, 45045 ** 2 + 1]
    for _ in range(20):
        r = rand_bits(rng.randint(1, 2048))
        squares += [r * r, r * r - 1, r * r + 1, r * r + 2 * r]
    squares += [MAXV, rng.getrandbits(4096)]
    for a in squares:
        r = isqrt(a)
        emit("sqrt", h(a), h(r))
        emit("issquare", h(a), int(r * r == a), h(r) if r * r == a else "0")
    # Jacobi against Legendre for primes, and the Kronecker extension for even n.
    jac = [(0, 1), (1, 1), (5, 1), (0, 3), (2, 3), (3, 3), (2, 15), (7, 15), (1001, 9907), (19, 45),
           (8, 21), (5, 0), (1, 0), (3, 4), (2, 4), (3, 10), (5, 12), (MAXV, (1 << 4095) + 1)]
    for _ in range(30):
        jac.append((rng.getrandbits(rng.randint(1, 1000)), rand_bits(rng.randint(1, 1000)) | 1))
    for _ in range(10):
        jac.append((rng.getrandbits(300), rand_bits(200)))
    p = rand_prime(512)
    for _ in range(5):
        a = rng.randrange(p)
        assert kronecker(a, p) == legendre(a, p)
        jac.append((a, p))
    for a, n in jac:
        emit("jacobi", h(a), h(n), kronecker(a, n))
    # Square roots modulo primes: p = 3 mod 4, p = 1 mod 4 with a long power of two, composites.
    primes = [3, 5, 7, 13, 17, 41, 65537, 7 * 2 ** 20 + 1, 2, rand_prime(256, 3), rand_prime(256, 1),
              rand_prime(1024, 1), 3 * 2 ** 30 + 1]
    roots = []
    for p in primes:
        assert is_prime(p)
        for a in [0, 1, 2, 4, rng.randrange(p), rng.randrange(p) ** 2 % p, p + 4]:
            roots.append((a, p))
    roots += [(4, 0), (4, 9), (7, 9), (4, 15), (2, 25), (4, 21), (5, 8), (9, 16), (4, 49), (16, 33)]
    for a, p in roots:
        r = mod_sqrt_prime(a, p)
        if r == "div0":
            emit("modsqrt", h(a), h(p), -1, "0")
        elif r is None:
            emit("modsqrt", h(a), h(p), -1, "0")
        else:
            emit("modsqrt", h(a), h(p), 0, h(r))
    for p, q in [(7, 11), (13, 17), (rand_prime(200, 3), rand_prime(200, 1)), (3, 3), (7, 9)]:
        for a in [rng.randrange(p * q) ** 2 % (p * q), 4, 3, 0]:
            rp, rq = mod_sqrt_prime(a, p), mod_sqrt_prime(a, q)
            import math
            if rp is None or rq is None or math.gcd(p, q) != 1:
                emit("modsqrtpq", h(a), h(p), h(q), -1, "0")
            else:
                n = p * q
                x = (rp * q * pow(q, -1, p) + rq * p * pow(p, -1, q)) % n
                assert x * x % n == a % n
                emit("modsqrtpq", h(a), h(p), h(q), 0, h(x))
    # Chinese remaindering.
    crt_cases = [[], [(3, 5)], [(2, 3), (3, 5), (2, 7)], [(1, 4), (3, 6)], [(1, 0), (1, 3)],
                 [(rng.getrandbits(300), rand_prime(300)), (rng.getrandbits(300), rand_prime(300)),
                  (rng.getrandbits(300), rand_prime(300))],
                 [(5, 1 << 2048), (7, (1 << 2048) + 1), (9, 3)]]
    for pairs_ in crt_cases:
        fields = [len(pairs_)]
        for r, m in pairs_:
            fields += [h(r), h(m)]
        import math
        if not pairs_:
            emit("crt", *fields, 1, "0")
            continue
        if any(m == 0 for _, m in pairs_):
            emit("crt", *fields, -1, "0")
            continue
        x, mod, code = pairs_[0][0] % pairs_[0][1], pairs_[0][1], 0
        for r, m in pairs_[1:]:
            if math.gcd(mod, m) != 1:
                code = 2
                break
            if mod * m >= M:
                code = -2
                break
            x += mod * ((r - x) * pow(mod, -1, m) % m)
            mod *= m
        emit("crt", *fields, code, h(x) if code == 0 else "0")
    # Primitive roots.
    for p in [3, 5, 7, 11, 23, 41, 71, 191, 65537, 1000003, rand_prime(64)]:
        factors = distinct_prime_factors(p - 1) if p < 1 << 40 else None
        if factors is None:
            continue
        g = primitive_root(p - 1, factors)
        emit("primroot", len(factors), h(p - 1), *[h(f) for f in factors], 0, h(g))
    p = rand_prime(127)
    while True:  # a prime whose p - 1 is easy to factor: p = 2·q + 1 with q prime
        q = rand_prime(120)
        if is_prime(2 * q + 1):
            p = 2 * q + 1
            break
    odd_cases = [(p - 1, [2, q]), (2, [2]), (7, [7]), (0, [2]), (8, [2]), (14, [2, 7]),
                 (6, [1]), (1000002, [1]), (1000002, [])]
    for order, factors in odd_cases:
        g = primitive_root(order, factors)
        emit("primroot", len(factors), h(order), *[h(f) for f in factors], -1 if g is None else 0,
             "0" if g is None else h(g))
    # Trial division, two-adic split, primality.
    for a, count in [(0, 10), (1, 6542), (2, 6542), (3, 1), (9, 1), (65521, 6542), (65521, 6541),
                     (65537, 6542), (65535, 6542), (65521 * 65519, 6542), (65521 * 65519, 6540),
                     (rand_prime(300) * 40009, 6542), (rand_prime(300) * 40009, 100), (97, 0), (97, -5),
                     (3 * 5 * 7, 20000)]:
        emit("smallfactor", h(a), count, small_factor(a, max(count, 0)))
    for a in [0, 1, 2, 12, 1 << 4095, (1 << 200) * 3, rand_bits(700), MAXV - 1]:
        tz = (a & -a).bit_length() - 1 if a else 0
        emit("twoadic", h(a), tz, h(a >> tz if a else 0))
    prime_cases = [(0, 6542, 0), (1, 6542, 0), (2, 6542, 0), (65521, 6542, 0), (65537, 6542, 0),
                   (65535, 6542, 0), (2047, 0, 1), (2047, 0, 2), (2, 0, 1), (3, 0, 5), (4, 0, 3),
                   (3215031751, 0, 4), (3215031751, 0, 5), (561, 0, 1), (561, 6542, 0),
                   ((1 << 127) - 1, 6542, 0), ((1 << 127) + 1, 6542, 0), (rand_prime(1024), 100, 0),
                   (rand_prime(512) * rand_prime(512), 100, 0), (rand_prime(220), 100, 0),
                   (rand_prime(2100), 50, 0), (rand_prime(64), 6542, 1000)]
    for a, count, rounds in prime_cases:
        emit("isprime", h(a), count, rounds, probable_prime(a, count, rounds))
    for v in [0, 1, 2, 3, 4, 15, 16, 17, 65535, 65536, 0xFFFE0001, 0xFFFE0000, 0xFFFFFFFF, 0xFFFFFFFE,
              rng.getrandbits(32), rng.getrandbits(32)]:
        emit("intsqrt", v, isqrt(v))
    for limit, capacity in [(0, 10), (1, 10), (2, 10), (3, 10), (100, 100), (100, 5), (100, 1), (65536, 7000),
                            (1000000, 80000), (1000000, 78499), (1000000, 78498), (10, 0)]:
        ps = [p for p in range(2, limit + 1) if is_prime(p)] if limit < 70000 else None
        if ps is None:
            import math
            sieve = bytearray([1]) * (limit + 1)
            sieve[0:2] = b"\x00\x00"
            for i in range(2, math.isqrt(limit) + 1):
                if sieve[i]:
                    sieve[i * i :: i] = bytearray(len(sieve[i * i :: i]))
            ps = [i for i in range(limit + 1) if sieve[i]]
        if capacity < 1:
            emit("smallprimes", limit, capacity, -2, 0, 0, 0)
            continue
        written = ps[: capacity - 1]
        code = -2 if len(written) < len(ps) else len(written)
        emit("smallprimes", limit, capacity, code, len(written), written[-1] if written else 0, sum(written))


# ---- conversion ----

def to_text(v, base, prefix):
    digits = "0123456789abcdef"
    s = ""
    while v:
        s = digits[v % base] + s
        v //= base
    s = s or "0"
    if prefix:
        s = {2: "0b", 8: "0", 16: "0x"}.get(base, "") + s
    return s


def from_text(text, base):
    if base < 2 or base > 16:
        return 0, -6
    i = 0
    ws = " \t\n\v\f\r"
    while i < len(text) and text[i] in ws:
        i += 1
    if text[i : i + 1] == "0" and text[i + 1 : i + 2] in ("x", "X", "b", "B") and i + 1 < len(text):
        i += 2
    v, code = 0, 0
    for ch in text[i:]:
        if ch in ws:
            continue
        if ch not in "0123456789abcdefABCDEF":
            break
        d = int(ch, 16)
        if d >= base:
            break
        v = v * base
        if v >= M:
            v %= M
            code = -2
        v = v + d
        if v >= M:
            v %= M
            code = -2
    return v, code


def gen_conversion():
    vals = some_values(6, 64)
    for a in vals + [255]:
        for base, prefix in [(2, 0), (2, 1), (3, 0), (7, 0), (8, 1), (10, 0), (10, 1), (16, 0), (16, 1)]:
            emit("totext", h(a), base, prefix, hb(to_text(a, base, prefix).encode()))
    emit("totext", "ff", 1, 0, "null")
    emit("totext", "ff", 17, 0, "null")
    texts = [("0x1F", 10), ("0x1F", 16), ("0X1f", 16), ("0b101", 2), ("0B101", 16), ("  \t 42", 10),
             ("1 2 3", 10), ("12z3", 16), ("", 10), ("0", 2), ("777", 8), ("778", 8), ("  0x", 16),
             ("x12", 16), ("-5", 10), ("ffff" * 256, 16), ("1" + "0" * 1024, 16), ("f" * 1025, 16),
             ("9" * 1300, 10), ("1" * 4096, 2), ("1" * 4097, 2), ("12", 1), ("12", 17), ("fF", 16)]
    for t, base in texts:
        v, code = from_text(t, base)
        emit("fromtext", hb(t.encode()), base, h(v), code)
    for a in vals + [0, 0xFF, 0x100, 0x1234]:
        data = a.to_bytes(max(1, (a.bit_length() + 7) // 8), "big")
        emit("tobytes", h(a), hb(data))
    byte_cases = [b"", b"\x00", b"\x00\x00\x01", b"\x01\x02\x03", bytes(range(256)) * 2,
                  b"\x7f" + bytes(range(256)) * 2, b"\xab\xcd" + b"\x11" * 512, b"\xff" * 600]
    for data in byte_cases:
        v = int.from_bytes(data[-512:], "big") if data else 0
        emit("frombytes", hb(data), h(v), -2 if len(data) > 512 else 0)


# ---- the random generators ----

A = 6364136223846793005


class Congruential:
    """The module's state is a value with a digit count: the count of the full product is cut to 4."""

    def __init__(self):
        self.value, self.count = 0, 0

    def seed(self, word):
        self.value, self.count = word, digits_of(word)

    def step(self):
        full = A * self.value + 1
        self.count = min(digits_of(full), 4)
        self.value = full % (1 << 64)

    def top(self):
        return (self.value >> (16 * (self.count - 1))) & 0xFFFF if self.count else 0

    def short(self):
        self.step()
        return self.top()

    def byte(self):
        self.step()
        return self.top() >> 8

    def word(self):
        self.step()
        if self.count == 0:
            return 0
        if self.count == 1:
            return self.value & 0xFFFF
        return (self.value >> (16 * (self.count - 2))) & 0xFFFFFFFF


def random_number(bits, draw16):
    v = 0
    whole, rest = divmod(bits, 16)
    for i in range(whole):
        v |= draw16() << (16 * i)
    if rest:
        v |= (draw16() & ((1 << rest) - 1)) << (16 * whole)
    return v | (1 << (bits - 1))


class Squaring:
    def __init__(self, n):
        self.n, self.state = n, 0

    def seed(self, s):
        import math
        if math.gcd(self.n, s) != 1:
            return -1
        self.state = s * s % self.n
        return 0

    def bit(self):
        self.state = self.state * self.state % self.n
        return self.state & 1

    def bits(self, k):
        v = 0
        for _ in range(k):
            v = (v << 1) | self.bit()
        return v


def gen_generators():
    g = Congruential()
    g.step()
    emit("lcgstep0", h(g.value), g.count)
    g.step()
    emit("lcgstep0", h(g.value), g.count)
    for seed in [1, 0, 2, 0xFFFFFFFF, 12345, rng.getrandbits(32)]:
        for kind in ("short", "byte", "word"):
            g = Congruential()
            g.seed(seed)
            outs = [getattr(g, kind)() for _ in range(40)]
            emit("lcg" + kind, seed, len(outs), *outs)
        g = Congruential()
        g.seed(seed)
        counts = []
        for _ in range(40):
            g.step()
            counts.append(g.count)
        emit("lcgcounts", seed, len(counts), *counts)
        for bits in [1, 16, 17, 100, 4096]:
            g = Congruential()
            g.seed(seed)
            emit("lcgrandom", seed, bits, h(random_number(bits, g.short)))
    # A state with a zero top digit: outputs then read that zero digit.
    g = Congruential()
    g.seed(1)
    for i in range(200000):
        g.step()
        if g.count == 4 and g.top() == 0:
            emit("lcgzerotop", 1, i + 1, h(g.value))
            break
    p, q = bbs_modulus.factors()
    n = p * q
    emit("bbsfactors", h(p), h(q), h(n))
    for seed in [2, 3, 12345, 0xFFFFFFFF, rng.getrandbits(32)]:
        s = Squaring(n)
        code = s.seed(seed)
        emit("bbsbits", seed, code, 64, "".join(str(s.bit()) for _ in range(64)))
        s = Squaring(n)
        s.seed(seed)
        emit("bbsshort", seed, 8, *[s.bits(16) for _ in range(8)])
        s = Squaring(n)
        s.seed(seed)
        emit("bbsbyteword", seed, s.bits(8), s.bits(32))
        s = Squaring(n)
        s.seed(seed)
        emit("bbsrandom", seed, 100, h(random_number(100, lambda: s.bits(16))))
    emit("bbsseed", h(0), -1)
    emit("bbsseed", h(p), -1)
    emit("bbsseed", h(q * 5), -1)
    emit("bbsseed", h(n + 1), 0)


def main():
    emit("# Generated by tools/gen_bignum/gen_cases.py; do not edit.")
    gen_arith()
    gen_division()
    gen_modular()
    gen_bits()
    gen_number_theory()
    gen_conversion()
    gen_generators()
    OUT.write_text("\n".join(lines) + "\n")
    print("wrote", OUT, len(lines), "lines")


if __name__ == "__main__":
    main()
