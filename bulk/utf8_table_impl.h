// The block loop of bulk/utf8_table.h, written once over a vector of V::kBytes
// bytes. Included only by the files built for one SIMD level
// (utf8_table_ssse3.cpp, utf8_table_avx2.cpp), each inside a namespace of
// its own, so that no inline function is shared between levels.
//
// The blocks follow one another at a fixed stride, so that the next one can
// be loaded before this one's characters are known: a character that starts
// in a block may end in the next, whose first bytes (`carry`) are then
// continuations it skips. Every character's lead, continuation bytes and
// shortest form are tested where it starts, from the block and the same
// bytes loaded one and two further on.

// The bytes that ASCII's test compares with, made once per run (see opaque).
template <class V>
struct AsciiBounds {
    typename V::T below = opaque(V::set1(0x1F)), above = opaque(V::set1(0x7F));
    typename V::T lf = opaque(V::set1(10)), cr = opaque(V::set1(13));
    typename V::T tab = opaque(V::set1(9));
};

// Whether all of a block's ASCII passes unchanged. Kept small: a change of
// designation makes it again.
template <class V>
struct AsciiTester {
    typename V::T except[4];
    unsigned exceptions = 0;
    bool controls;
    explicit AsciiTester(const AsciiPass &a) : controls(a.controls) {
        for (unsigned char e : a.except)
            if (e != 0x80) except[exceptions++] = V::set1(static_cast<char>(e));
    }
    // A bit per byte that passes.
    typename V::Mask passing(typename V::T x, const AsciiBounds<V> &b) const {
        typename V::T ok = V::and_(V::cmpgt(x, b.below), V::cmpgt(b.above, x));
        if (controls) ok = V::or_(ok, V::or_(V::or_(V::cmpeq(x, b.lf), V::cmpeq(x, b.cr)), V::cmpeq(x, b.tab)));
        for (unsigned i = 0; i < exceptions; ++i) ok = V::andnot(V::cmpeq(x, except[i]), ok);
        return V::movemask(ok);
    }
    bool passes(typename V::T x, const AsciiBounds<V> &b) const {
        return passing(x, b) == typename V::Mask((typename V::Mask(1) << V::kBytes) - 1);
    }
};

// Byte shuffles that close up the bytes of eight whose bits are set, by those bits.
struct ClosingUp {
    alignas(16) unsigned char at[256][8];
    constexpr ClosingUp() : at{} {
        for (unsigned m = 0; m < 256; ++m) {
            unsigned n = 0;
            for (unsigned i = 0; i < 8; ++i)
                if (m & (1u << i)) at[m][n++] = static_cast<unsigned char>(i);
            while (n < 8) at[m][n++] = 0x80;
        }
    }
};
constexpr ClosingUp kClosingUp;

// A combining-pair base written in two bytes that the block could not show
// alone, its follower lying past the block: whether that follower, ASCII or
// a whole three-byte sequence but the mark U+309A, keeps it alone after all.
// Anything else is left to the per-character path. `lead` is where the base
// starts. No call out: the vectors the loop keeps would not live through it.
[[gnu::always_inline]] inline bool aloneAfterAll(std::uint32_t e, const unsigned char *lead) {
    if ((e >> 24) != 0x1A) return false;
    const unsigned char *q = lead + (lead[0] < 0x80 ? 1 : lead[0] < 0xE0 ? 2 : 3);
    if (q[0] < 0x80) return true;
    return (q[0] & 0xF0) == 0xE0 && (q[1] & 0xC0) == 0x80 && (q[2] & 0xC0) == 0x80 &&
           !(q[0] == 0xE3 && q[1] == 0x82 && q[2] == 0x9A);
}

// kDesignating: the plan may change with the destination's designation.
template <class V, bool kDesignating>
std::size_t tableBlocks(Cursor &c, TableWidths widths) {
    using Mask = typename V::Mask;
    constexpr unsigned N = V::kBytes;
    constexpr Mask kAll = Mask((Mask(1) << N) - 1);
    const unsigned w2 = widths.twoByte, w3 = widths.threeByte;
    // What the plan in force gives; ISO-2022-JP changes it within the run.
    const Plan *plan = c.plan;
    const std::uint32_t *wide = plan->wide;
    bool asciiBlocks = plan->ascii.out == AsciiOut::kByte;
    AsciiTester<V> tester(plan->ascii);
    const AsciiBounds<V> bounds;

    alignas(32) std::uint16_t cps[N];
    // The top byte of a plain entry: one unit and the length (as the general
    // decoder finds it; 0x12 wherever ASCII is closed up); and the bits of it
    // that must match, all but kPackedPairBase's where the character may be a
    // combining-pair base.
    alignas(32) unsigned char expect[N];
    alignas(32) unsigned char checked[N];
    alignas(32) unsigned char place[N];   // where the output starts, from the block's
    std::size_t bp = c.pos, opos = c.opos, taken = 0;
    Mask carry = 0;
    std::size_t stopAt = N;  // where in the last block the run stopped, N: after it
    // Runs of three-byte sequences each written in two bytes, as Japanese
    // text has them: V::kTriples at once, from any character start, with no
    // table places to work out. Tried after a block that ended in one.
    const bool triples = w3 == 2;
    // Where ASCII passes and every other character is written in two bytes,
    // the ASCII of a block goes out as its input bytes closed up, the lead
    // and first continuation byte of each other character keeping its
    // place, which the table entries then fill.
    bool packAscii = asciiBlocks && w2 == 2 && w3 == 2;
    // The characters taken with a change of designation first, the units
    // they count, and what the record needs if the last one is one of them.
    std::size_t switched = 0, switchedUnits = 0, takenAtSwitch = 0, switchOut = 0;
    unsigned switchUnits = 0;
    const Plan *switchFrom = nullptr;
    bool tryTriples = triples;
    // Made once per run: see opaque.
    const typename V::T kC0 = opaque(V::set1(char(0xC0))), kE0 = opaque(V::set1(char(0xE0))),
                        kF0 = opaque(V::set1(char(0xF0))), kE3 = opaque(V::set1(char(0xE3))),
                        k82 = opaque(V::set1(char(0x82))), k9A = opaque(V::set1(char(0x9A))),
                        k0F = opaque(V::set1(0x0F)), k3F = opaque(V::set1(0x3F)),
                        kOne = opaque(V::set1(1)), kBase = opaque(V::set1(0x08)),
                        kOnes = opaque(V::set1(-1));
    const typename V::TripleConstants tripleConstants;
    while (bp + N <= c.end && opos + N + 8 <= c.oend) {
        if (tryTriples) {
            const std::size_t at = bp + V::popcount(carry);
            tryTriples = V::triples(c.in + at, cps, tripleConstants);
            if (tryTriples) {
                unsigned k = 0;
#pragma GCC unroll 16
                for (; k < V::kTriples; ++k) {
                    // A combining-pair base is plain before another of them,
                    // which is no mark; the last one's follower is unknown.
                    const std::uint32_t e = flatEntry(wide, cps[k]);
                    if (((e >> 24) | (k + 1 < V::kTriples ? 0x08 : 0)) != (k + 1 < V::kTriples ? 0x1A : 0x12)) break;
                    storePacked(c.out + opos + 2 * k, e);
                }
                if (k == V::kTriples) {
                    bp = at + 3 * V::kTriples;
                    carry = 0;
                    opos += 2 * V::kTriples;
                    taken += V::kTriples;
                    continue;
                }
            }
        }
        const unsigned char *p = c.in + bp;
        const typename V::T x = V::load(p), x1 = V::load(p + 1), x2 = V::load(p + 2);
        const Mask ascii = Mask(~Mask(V::movemask(x)) & kAll);
        if (ascii == kAll && asciiBlocks && tester.passes(x, bounds)) {
            V::store(c.out + opos, x);
            opos += N;
            bp += N;
            taken += N;
            continue;
        }
        const typename V::T c0 = kC0;
        // Bytes 80-BF, and leads E1-EF (signed compares).
        const typename V::T isCont = V::cmpgt(c0, x);
        const typename V::T is3 = V::and_(V::cmpgt(x, kE0), V::cmpgt(kF0, x));
        const Mask cont = V::movemask(isCont);
        const Mask starts = ~cont & kAll;
        const Mask contAll = cont | (Mask(V::movemask(V::cmpgt(c0, x2))) << 2);
        Mask lead2, lead3, expected, take, alone;
        unsigned first;
        // The three-byte sequences from U+0800 after E0 and the ASCII in between, as
        // Japanese text has them: decoded as the table needs them and nothing else.
        // Any other lead, two-byte ones too, takes the general decoder below.
        const Mask m3 = V::movemask(is3);
        if (packAscii && !(starts & ~(ascii | m3))) {
            lead2 = 0;
            lead3 = m3 & (contAll >> 1) & (contAll >> 2);
            expected = (lead3 << 1) | (lead3 << 2) | carry;
            const Mask stays = ascii & ~tester.passing(x, bounds);
            const Mask bad = ((m3 & ~lead3) | (cont & ~expected) | stays) & kAll;
            first = bad ? unsigned(V::lowestBit(bad)) : N;
            take = first == N ? starts : starts & Mask((Mask(1) << first) - 1);
            const Mask mark = V::movemask(V::and_(V::and_(V::cmpeq(x, kE3), V::cmpeq(x1, k82)), V::cmpeq(x2, k9A)));
            alone = lead3 & ~((mark | ~Mask((Mask(1) << first) - 1)) >> 3);
            // Only the leads are read: no masking by kind.
            const typename V::T hi = V::or_(V::and_(V::template slli16<4>(x), kF0), V::and_(V::template srli16<2>(x1), k0F));
            const typename V::T lo = V::or_(V::and_(V::template slli16<6>(x1), c0), V::and_(x2, k3F));
            V::storeUnits(cps, lo, hi);
            // One byte out for ASCII, two for a lead, none for a continuation.
            const typename V::T length = V::sub(V::andnot(isCont, kOne), is3);
            V::store(place, V::sub(V::prefixSum(length), length));
        } else {
            const typename V::T is3e = V::cmpeq(V::and_(x, V::set1(char(0xF0))), V::set1(char(0xE0)));
            const typename V::T is2 = V::and_(V::cmpgt(x, V::set1(char(0xC1))), V::cmpgt(V::set1(char(0xE0)), x));
            const typename V::T isAscii = V::cmpgt(x, V::set1(-1));
            // E0 before 80-9F: an overlong form.
            const Mask overlong = V::movemask(V::and_(V::cmpeq(x, V::set1(char(0xE0))), V::cmpgt(V::set1(char(0xA0)), x1)));
            lead3 = Mask(V::movemask(is3e)) & (contAll >> 1) & (contAll >> 2) & ~overlong;
            lead2 = Mask(V::movemask(is2)) & (contAll >> 1);
            expected = ((lead2 | lead3) << 1) | (lead3 << 2) | carry;
            const Mask stays = packAscii ? ascii & ~tester.passing(x, bounds) : 0;
            const Mask bad = ((starts & ~(ascii | lead2 | lead3)) | (cont & ~expected) | stays) & kAll;
            first = bad ? unsigned(V::lowestBit(bad)) : N;
            take = first == N ? starts : starts & Mask((Mask(1) << first) - 1);
            // Where the next character would keep a combining-pair base from
            // being read alone: a mark (U+309A, or any two-byte sequence, which
            // the other marks are), the first that is not taken, and what lies
            // after the block.
            const Mask mark = V::movemask(V::and_(V::and_(V::cmpeq(x, V::set1(char(0xE3))), V::cmpeq(x1, V::set1(char(0x82)))),
                                                  V::cmpeq(x2, V::set1(char(0x9A)))));
            const Mask joins = mark | Mask(V::movemask(is2)) | ~Mask((Mask(1) << first) - 1);
            alone = (ascii & ~(joins >> 1)) | (lead2 & ~(joins >> 2)) | (lead3 & ~(joins >> 3));

            // The code points of every byte taken as a lead, high and low bytes apart.
            const typename V::T hi3 = V::or_(V::and_(V::template slli16<4>(x), V::set1(char(0xF0))),
                                             V::and_(V::template srli16<2>(x1), V::set1(0x0F)));
            const typename V::T lo3 = V::or_(V::and_(V::template slli16<6>(x1), c0), V::and_(x2, V::set1(0x3F)));
            const typename V::T hi2 = V::and_(V::template srli16<2>(x), V::set1(0x07));
            const typename V::T lo2 = V::or_(V::and_(V::template slli16<6>(x), c0), V::and_(x1, V::set1(0x3F)));
            const typename V::T hi = V::or_(V::and_(is3e, hi3), V::and_(is2, hi2));
            const typename V::T lo = V::or_(V::or_(V::and_(is3e, lo3), V::and_(is2, lo2)), V::and_(isAscii, x));
            V::storeUnits(cps, lo, hi);
            const typename V::T length = V::or_(V::or_(V::and_(isAscii, V::set1(1)), V::and_(is2, V::set1(char(w2)))),
                                                V::and_(is3e, V::set1(char(w3))));
            V::store(expect, V::or_(length, V::set1(0x10)));
            V::store(place, V::sub(V::prefixSum(length), length));
        }
        // The top byte of a plain entry, with kPackedPairBase where the
        // character may be one, for the check that ignores that bit there.
        V::store(checked, V::andnot(V::and_(V::expandBits(alone), kBase), kOnes));

        unsigned char *o = c.out + opos;
        Mask left = take;
        if (packAscii) {
            const Mask keep = (starts | ((lead2 | lead3) << 1)) & kAll;
            std::size_t at = 0;
            for (unsigned k = 0; k < N / 8; ++k) {
                const unsigned m = unsigned(keep >> (8 * k)) & 0xFF;
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 8 * k));
                const __m128i shuffle = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kClosingUp.at[m]));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(o + at), _mm_shuffle_epi8(bytes, shuffle));
                at += V::popcount(m);
            }
            left &= ~ascii;
            while (left) {
                const unsigned i = unsigned(V::lowestBit(left));
                const std::uint32_t e = flatEntry(wide, cps[i]);
                if ((((e >> 24) ^ 0x12) & checked[i]) && !aloneAfterAll(e, p + i)) break;
                const auto two = static_cast<std::uint16_t>(e);  // the closed-up ASCII follows
                std::memcpy(o + place[i], &two, 2);
                left &= left - 1;
            }
        } else {
            while (left) {
                const unsigned i = unsigned(V::lowestBit(left));
                const std::uint32_t e = flatEntry(wide, cps[i]);
                if (((e >> 24) ^ expect[i]) & checked[i]) break;
                storePacked(o + place[i], e);
                left &= left - 1;
            }
        }
        if (left) {
            stopAt = unsigned(V::lowestBit(left));
            // Another designation first, when the plan knows it (as utf8Run does).
            const Mask bit = Mask(1) << stopAt;
            const std::size_t at = bp + stopAt, n = (ascii & bit) ? 1 : (lead2 & bit) ? 2 : 3;
            const std::uint32_t cp = cps[stopAt];
            const unsigned to = kDesignating && flatEntry(wide, cp) == 0 &&
                                        (pageStateOf(*plan, cp) & kPageBuilt)
                                    ? plan->switchTo[cp]
                                    : 0;
            const Switch *sw = to ? &plan->switches[to - 1] : nullptr;
            const Plan *next = sw ? sw->plan.load(std::memory_order_acquire) : nullptr;
            const std::size_t before = opos + place[stopAt];
            const std::uint32_t e2 = next && before + sw->size <= c.oend ? flatEntry(next->wide, cp) : 0;
            if (e2 && (!(e2 & kPackedPairBase) || utf8FollowerPlain(c.in + at + n))) {
                std::memcpy(c.out + before, sw->escape, sw->size);
                storePacked(c.out + before + sw->size, e2);
                opos = before + sw->size + packedLength(e2);
                taken += V::popcount(take & Mask(bit - 1)) + 1;
                switched += 1;
                switchedUnits += packedUnits(e2);
                takenAtSwitch = taken;
                switchOut = before;
                switchUnits = packedUnits(e2);
                switchFrom = plan;
                plan = next;
                wide = plan->wide;
                asciiBlocks = plan->ascii.out == AsciiOut::kByte;
                packAscii = asciiBlocks && w2 == 2 && w3 == 2;
                tester = AsciiTester<V>(plan->ascii);
                bp = at + n;
                carry = 0;
                stopAt = N;
                tryTriples = triples && n == 3;
                continue;
            }
        } else if (first != N) {
            stopAt = first;
        } else {
            taken += V::popcount(take);
            opos += V::popcount(take & ascii) + w2 * V::popcount(take & lead2) + w3 * V::popcount(take & lead3);
            carry = expected >> N;
            bp += N;
            tryTriples = triples && (take & ~lead3) < (take & lead3);
            continue;
        }
        taken += V::popcount(take & Mask((Mask(1) << stopAt) - 1));
        opos += place[stopAt];
        break;
    }
    const std::size_t pos = stopAt == N ? bp + V::popcount(carry) : bp + stopAt;
    if (!taken) return 0;
    // The last two characters, found back from where the run ended: all it
    // took is well formed.
    const auto startBefore = [&](std::size_t at) {
        do --at;
        while ((c.in[at] & 0xC0) == 0x80);
        return at;
    };
    const std::size_t last = startBefore(pos);
    const unsigned lead = c.in[last];
    c.prevIn = taken >= 2 ? startBefore(last) : c.lastIn;
    c.lastIn = last;
    if (switched && takenAtSwitch == taken) {
        c.lastOut = switchOut;
        c.lastUnits = switchUnits;
        c.lastPlan = switchFrom;
    } else {
        c.lastOut = opos - (lead < 0x80 ? 1 : lead < 0xE0 ? widths.twoByte : widths.threeByte);
        c.lastUnits = 1;
        c.lastPlan = plan;
    }
    c.plan = plan;
    c.chars += std::uint32_t(taken);
    c.units += std::uint32_t(taken - switched + switchedUnits);
    c.pos = pos;
    c.opos = opos;
    return taken;
}
