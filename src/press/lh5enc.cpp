// -lh5- encoder. The match finder keeps the input in a 64 KB buffer that slides down when
// it is full (the last 8 KB stay as the window), with hash chains over 4-byte strings at
// absolute stream positions, so sliding never rewrites the chains, and the last position
// of each 3-byte string beside them (a chain of 3-byte strings is long and mostly leads to
// matches that a longer one beats). Two parsers: the lazy
// one (levels 1-6) puts a match off by one byte when the next position has a longer one;
// the cost-based one (levels 7-9) collects the matches of every position of a 16 KB
// segment and takes the cheapest path through it, priced by the statistics of a first
// path (and of the segment before). Symbols are collected per block; a block gets its
// three codes (length-limited, package-merge) and is written in the order the decoder
// reads it: symbol count, code-length code, literal/length code lengths, position code,
// then the symbols.
#include "press/lh5enc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int NC = 510;  // literal/length symbols
constexpr int NT = 19;   // code-length symbols
constexpr int NP = 14;   // position symbols
constexpr int MAX_BITS = 16;
constexpr uint32_t MIN_MATCH = 3;
constexpr uint32_t MAX_MATCH = 256;
// Distances 1 .. 8191: the decoder's window would allow 8192, but other decoders differ
// on a match that reaches back exactly one window; the byte it would gain is not worth it.
constexpr uint64_t MAX_DIST = 8191;
constexpr uint32_t BUF_SIZE = 1u << 16;
constexpr uint32_t KEEP = 8192;  // window kept when the buffer slides
constexpr int HASH_BITS = 15;
constexpr uint32_t HASH_SIZE = 1u << HASH_BITS;
constexpr int HASH3_BITS = 14;
constexpr uint32_t HASH3_SIZE = 1u << HASH3_BITS;
constexpr uint32_t PREV_SIZE = 1u << 14;  // more than a window plus the lookahead
constexpr uint32_t LOOKAHEAD = MAX_MATCH + 2;  // for the match here and the lazy one after
constexpr uint32_t BLOCK_SYMBOLS = 8192;
constexpr uint32_t OUT_SIZE = 1u << 16;
// A 3-byte match further back than this costs more than three literals, nearly always.
constexpr uint64_t TOO_FAR = 8192;

// Search effort per level: a match at least `good` long quarters the lazy search; no lazy
// search after a match of `lazy` or more (0: greedy); `nice` ends a search; `chain` is the
// number of candidates looked at.
struct Level {
  uint32_t good, lazy, nice, chain;
  bool optimal;  // cost-based parse of whole segments instead of the lazy one
};
constexpr Level LEVELS[10] = {
    {0, 0, 0, 0, false},         {4, 0, 16, 4, false},        {4, 8, 32, 16, false},
    {4, 16, 64, 32, false},      {8, 16, 64, 32, false},      {8, 32, 128, 48, false},
    {8, 32, 128, 64, false},     {0, 0, 32, 32, true},        {0, 0, 64, 128, true},
    {0, 0, 256, 1024, true},
};
// The optimal parse works on segments of this many bytes; each becomes one block.
constexpr uint32_t SEGMENT = 16384;
constexpr uint32_t MAX_PAIRS = 8;  // (length, distance) pairs kept per position

}  // namespace

struct Lh5EncoderState {
  Lh5Output out;
  void* context;
  Level lv;

  // Input window. Absolute stream positions: buf[0] holds position base.
  uint8_t buf[BUF_SIZE + 8];
  uint64_t base, end, pos, ins;
  // Chains over 4-byte strings, and the last position of each 3-byte string (a 3-byte
  // match is only taken when no longer one is found, so the nearest one is enough).
  int64_t head[HASH_SIZE];
  int64_t prev[PREV_SIZE];
  int64_t head3[HASH3_SIZE];
  // The match found at pos (already searched), when have_match.
  bool have_match;
  uint32_t m_len, m_dist;

  // Optimal parse: the matches of each position of the segment (lengths rising, each
  // with the nearest distance found for it), the cheapest way to each position, and the
  // bit costs of the symbols as the statistics of the last segment have them.
  uint16_t pair_len[SEGMENT * MAX_PAIRS], pair_dist[SEGMENT * MAX_PAIRS];
  uint8_t npairs[SEGMENT];
  uint32_t cost[SEGMENT + 1];
  uint16_t via_len[SEGMENT + 1], via_dist[SEGMENT + 1];
  uint8_t c_cost[NC], p_cost[NP];
  bool have_model;

  // The block being collected.
  uint16_t sym[BLOCK_SYMBOLS];
  uint16_t dist[BLOCK_SYMBOLS];  // distance - 1 of a match symbol
  uint32_t nsym;
  uint32_t c_freq[NC], p_freq[NP], t_freq[NT];
  uint8_t c_len[NC], p_len[NP], t_len[NT];
  uint16_t c_code[NC], p_code[NP], t_code[NT];
  Lh5LengthScratch lengths;  // the working lists of the code lengths

  // Bit output, most significant bit first.
  uint64_t acc;
  int nacc;
  uint8_t obuf[OUT_SIZE];
  uint32_t ofill;
  uint64_t total_in, total_out;

  // Starts a stream. The chains are cleared for the first one only: a later stream starts
  // so far behind the end of the one before that none of its entries is within reach (a
  // library of many small members is made with one encoder).
  void reset(bool first) {
    uint64_t origin = first ? 0 : end + 2 * BUF_SIZE;
    base = end = pos = ins = origin;
    if (first) {
      std::fill(std::begin(head), std::end(head), -1);
      std::fill(std::begin(prev), std::end(prev), -1);
      std::fill(std::begin(head3), std::end(head3), -1);
    }
    have_match = false;
    have_model = false;
    nsym = 0;
    std::memset(c_freq, 0, sizeof c_freq);
    std::memset(p_freq, 0, sizeof p_freq);
    acc = 0;
    nacc = 0;
    ofill = 0;
    total_in = total_out = 0;
  }

  // ---- bit output ----
  void flush_out() {
    if (ofill) out(context, obuf, ofill);
    total_out += ofill;
    ofill = 0;
  }
  // Up to 32 bits at a time; whole 32-bit words go to the buffer (nacc stays below 32).
  void put(int n, uint32_t v) {
    acc = acc << n | v;
    nacc += n;
    if (nacc >= 32) {
      nacc -= 32;
      uint32_t word = static_cast<uint32_t>(acc >> nacc);
      obuf[ofill] = static_cast<uint8_t>(word >> 24);
      obuf[ofill + 1] = static_cast<uint8_t>(word >> 16);
      obuf[ofill + 2] = static_cast<uint8_t>(word >> 8);
      obuf[ofill + 3] = static_cast<uint8_t>(word);
      ofill += 4;
      if (ofill > OUT_SIZE - 4) flush_out();
    }
  }
  // The last bits, padded with zeros to a whole byte.
  void put_last() {
    if (nacc % 8) put(8 - nacc % 8, 0);
    while (nacc >= 8) {
      nacc -= 8;
      obuf[ofill++] = static_cast<uint8_t>(acc >> nacc);
      if (ofill == OUT_SIZE) flush_out();
    }
  }

  // ---- match finder ----
  const uint8_t* at(uint64_t p) const { return buf + (p - base); }
  uint32_t hash3(uint64_t p) const {
    const uint8_t* q = at(p);
    uint32_t v = static_cast<uint32_t>(q[0]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[2];
    return (v * 2654435761u) >> (32 - HASH3_BITS);
  }
  uint32_t hash4(uint64_t p) const {
    uint32_t v;
    std::memcpy(&v, at(p), 4);
    return (v * 2654435761u) >> (32 - HASH_BITS);
  }
  // Enters position p (with at least 3 bytes after it): the 3-byte table, and the chains
  // when 4 bytes follow. Returns the nearest earlier position of its 3 bytes and, in
  // *chain, the head of its 4-byte chain (-1 for none).
  int64_t enter(uint64_t p, int64_t* chain) {
    uint32_t h3 = hash3(p);
    int64_t near = head3[h3];
    head3[h3] = static_cast<int64_t>(p);
    *chain = -1;
    if (p + 4 <= end) {
      uint32_t h = hash4(p);
      *chain = head[h];
      prev[p & (PREV_SIZE - 1)] = *chain;
      head[h] = static_cast<int64_t>(p);
    }
    return near;
  }
  // Enters the positions before p (those with 3 bytes after them).
  void insert_upto(uint64_t p) {
    int64_t chain;
    for (; ins < p && ins + MIN_MATCH <= end; ins++) enter(ins, &chain);
    if (ins < p) ins = p;
  }
  static uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  static uint32_t common(const uint8_t* a, const uint8_t* b, uint32_t max) {
    uint32_t n = 0;
    while (n + 8 <= max) {
      uint64_t x, y;
      std::memcpy(&x, a + n, 8);
      std::memcpy(&y, b + n, 8);
      if (x != y) return n + static_cast<uint32_t>(__builtin_ctzll(x ^ y) >> 3);
      n += 8;
    }
    while (n < max && a[n] == b[n]) n++;
    return n;
  }
  // The longest match at p longer than `better` (0 when none), its distance in *d.
  // Enters p into the chains.
  uint32_t find(uint64_t p, uint32_t better, uint32_t* d) {
    insert_upto(p);
    uint64_t left = end - p;
    uint32_t maxlen = left < MAX_MATCH ? static_cast<uint32_t>(left) : MAX_MATCH;
    if (maxlen < MIN_MATCH) return 0;
    int64_t cand;
    int64_t near = enter(p, &cand);
    ins = p + 1;
    uint32_t best = better < MIN_MATCH - 1 ? MIN_MATCH - 1 : better;
    if (best >= maxlen) return 0;
    uint32_t chain = lv.chain;
    if (better >= lv.good) chain = chain / 4 + 1;
    uint32_t nice = lv.nice < maxlen ? lv.nice : maxlen;
    const uint8_t* q = at(p);
    uint32_t found = 0, found_dist = 0;
    if (best < MIN_MATCH && near >= 0 && p - static_cast<uint64_t>(near) <= MAX_DIST) {
      const uint8_t* c = at(static_cast<uint64_t>(near));
      if (c[0] == q[0] && c[1] == q[1] && c[2] == q[2]) {
        best = found = common(c, q, maxlen);
        found_dist = static_cast<uint32_t>(p - static_cast<uint64_t>(near));
      }
    }
    while (cand >= 0 && p - static_cast<uint64_t>(cand) <= MAX_DIST && chain-- > 0) {
      const uint8_t* c = at(static_cast<uint64_t>(cand));
      // Only a candidate that agrees on the two bytes up to best and on the first two can
      // be longer than best.
      if (load16(c + best - 1) == load16(q + best - 1) && load16(c) == load16(q)) {
        uint32_t len = common(c, q, maxlen);
        if (len > best) {
          best = found = len;
          found_dist = static_cast<uint32_t>(p - static_cast<uint64_t>(cand));
          if (len >= nice) break;
        }
      }
      int64_t next = prev[static_cast<uint64_t>(cand) & (PREV_SIZE - 1)];
      if (next >= cand) break;
      cand = next;
    }
    if (found == MIN_MATCH && found_dist > TOO_FAR) found = 0;
    *d = found_dist;
    return found;
  }

  // ---- symbols ----
  void literal(uint8_t c) {
    sym[nsym++] = c;
    c_freq[c]++;
    if (nsym == BLOCK_SYMBOLS) send_block();
  }
  static int pos_symbol(uint32_t d) { return d == 0 ? 0 : 32 - __builtin_clz(d); }
  void match(uint32_t len, uint32_t distance) {
    uint16_t c = static_cast<uint16_t>(len + 253);
    uint32_t d = distance - 1;
    sym[nsym] = c;
    dist[nsym++] = static_cast<uint16_t>(d);
    c_freq[c]++;
    p_freq[pos_symbol(d)]++;
    if (nsym == BLOCK_SYMBOLS) send_block();
  }

  // Parses what the buffer holds; keeps the lookahead unless the stream ends.
  void parse(bool final) {
    for (;;) {
      uint64_t avail = end - pos;
      if (avail == 0 || (!final && avail < LOOKAHEAD)) return;
      if (!have_match) {
        m_len = find(pos, 0, &m_dist);
        have_match = true;
      }
      if (m_len < MIN_MATCH) {
        literal(*at(pos));
        pos++;
        have_match = false;
        continue;
      }
      if (m_len < lv.lazy && avail > m_len) {
        uint32_t nd;
        uint32_t nl = find(pos + 1, m_len, &nd);
        if (nl > m_len) {
          literal(*at(pos));
          pos++;
          m_len = nl;
          m_dist = nd;
          continue;
        }
      }
      match(m_len, m_dist);
      pos += m_len;
      have_match = false;
    }
  }

  // All matches at p up to maxlen: each longer one found on the chain adds a pair.
  void find_all(uint64_t p, uint32_t maxlen, uint16_t* lens, uint16_t* dists, uint8_t* count) {
    insert_upto(p);
    *count = 0;
    if (end - p < MIN_MATCH) return;
    int64_t cand;
    int64_t near = enter(p, &cand);
    ins = p + 1;
    if (maxlen < MIN_MATCH) return;
    uint32_t best = MIN_MATCH - 1, chain = lv.chain;
    const uint8_t* q = at(p);
    if (near >= 0 && p - static_cast<uint64_t>(near) <= MAX_DIST) {
      const uint8_t* c = at(static_cast<uint64_t>(near));
      if (c[0] == q[0] && c[1] == q[1] && c[2] == q[2]) {
        best = common(c, q, maxlen);
        lens[0] = static_cast<uint16_t>(best);
        dists[0] = static_cast<uint16_t>(p - static_cast<uint64_t>(near));
        *count = 1;
        if (best >= maxlen || best >= lv.nice) return;
      }
    }
    while (cand >= 0 && p - static_cast<uint64_t>(cand) <= MAX_DIST && chain-- > 0) {
      const uint8_t* c = at(static_cast<uint64_t>(cand));
      // Only a candidate that agrees on the two bytes up to best and on the first two can
      // be longer than best.
      if (load16(c + best - 1) == load16(q + best - 1) && load16(c) == load16(q)) {
        uint32_t len = common(c, q, maxlen);
        if (len > best) {
          best = len;
          // When the list is full the longer match replaces the last one: its distance
          // serves the shorter lengths as well.
          uint32_t k = *count < MAX_PAIRS ? (*count)++ : MAX_PAIRS - 1;
          lens[k] = static_cast<uint16_t>(len);
          dists[k] = static_cast<uint16_t>(p - static_cast<uint64_t>(cand));
          if (len >= maxlen || len >= lv.nice) break;
        }
      }
      int64_t next = prev[static_cast<uint64_t>(cand) & (PREV_SIZE - 1)];
      if (next >= cand) break;
      cand = next;
    }
  }

  // Bit costs of the symbols from frequencies: about what their code will take, with
  // every symbol counted a little so that unused ones get a finite price.
  static void costs(const uint32_t* freq, int n, uint8_t* cost) {
    double total = 0;
    for (int i = 0; i < n; i++) total += 2.0 * freq[i] + 1;
    for (int i = 0; i < n; i++) {
      double bits = std::log2(total / (2.0 * freq[i] + 1)) + 0.5;
      cost[i] = static_cast<uint8_t>(std::clamp(bits, 1.0, double(MAX_BITS)));
    }
  }
  void set_model(const uint32_t* cf, const uint32_t* pf) {
    costs(cf, NC, c_cost);
    costs(pf, NP, p_cost);
    have_model = true;
  }
  void default_model() {
    for (int i = 0; i < 256; i++) c_cost[i] = 8;
    for (int i = 256; i < NC; i++) c_cost[i] = static_cast<uint8_t>(i < 262 ? 6 : i < 280 ? 9 : 12);
    for (int i = 0; i < NP; i++) p_cost[i] = 4;
  }
  uint32_t match_cost(uint32_t len, uint32_t distance) const {
    int j = pos_symbol(distance - 1);
    return c_cost[len + 253] + p_cost[j] + (j > 1 ? j - 1 : 0);
  }

  // The cheapest parse of the n bytes at pos, under the current costs.
  void shortest_path(uint32_t n) {
    const uint8_t* b = at(pos);
    cost[0] = 0;
    for (uint32_t i = 1; i <= n; i++) cost[i] = UINT32_MAX;
    for (uint32_t i = 0; i < n; i++) {
      uint32_t here = cost[i];
      uint32_t lit = here + c_cost[b[i]];
      if (lit < cost[i + 1]) {
        cost[i + 1] = lit;
        via_len[i + 1] = 1;
      }
      uint32_t from = MIN_MATCH;
      const uint16_t* lens = pair_len + i * MAX_PAIRS;
      const uint16_t* dists = pair_dist + i * MAX_PAIRS;
      for (uint32_t k = 0; k < npairs[i]; k++) {
        uint32_t d = dists[k], j = static_cast<uint32_t>(pos_symbol(d - 1));
        uint32_t base_cost = here + p_cost[j] + (j > 1 ? j - 1 : 0);
        for (uint32_t l = from; l <= lens[k]; l++) {
          uint32_t c = base_cost + c_cost[l + 253];
          if (c < cost[i + l]) {
            cost[i + l] = c;
            via_len[i + l] = static_cast<uint16_t>(l);
            via_dist[i + l] = static_cast<uint16_t>(d);
          }
        }
        from = lens[k] + 1u;
      }
    }
  }

  // Walks the cheapest parse back from n; the steps end up in order at via_len[0..),
  // reusing cost[] as the list. Returns the number of steps.
  uint32_t trace_path(uint32_t n, uint32_t* steps) {
    uint32_t count = 0;
    for (uint32_t i = n; i > 0; i -= via_len[i]) steps[count++] = i;
    std::reverse(steps, steps + count);
    return count;
  }

  void parse_optimal(bool final) {
    static thread_local uint32_t steps[SEGMENT + 1];
    for (;;) {
      uint64_t avail = end - pos;
      if (avail == 0 || (!final && avail < SEGMENT + LOOKAHEAD)) return;
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(avail, SEGMENT));
      // Matches at every position; a long one is taken as it is and the positions it
      // covers are not searched.
      uint32_t skip = 0;
      for (uint32_t i = 0; i < n; i++) {
        if (i < skip) {
          npairs[i] = 0;
          continue;
        }
        uint32_t maxlen = std::min(n - i, MAX_MATCH);
        find_all(pos + i, maxlen, pair_len + i * MAX_PAIRS, pair_dist + i * MAX_PAIRS, &npairs[i]);
        if (npairs[i]) {
          uint32_t longest = pair_len[i * MAX_PAIRS + npairs[i] - 1];
          if (longest >= lv.nice) skip = i + longest;
        }
      }
      if (!have_model) default_model();
      // Two rounds: the second prices the symbols as the first parse uses them.
      for (int round = 0; round < 2; round++) {
        shortest_path(n);
        uint32_t count = trace_path(n, steps);
        uint32_t cf[NC] = {}, pf[NP] = {};
        uint32_t at_i = 0;
        for (uint32_t k = 0; k < count; k++) {
          uint32_t to = steps[k], len = to - at_i;
          if (via_len[to] == 1) {
            cf[*at(pos + at_i)]++;
          } else {
            cf[len + 253]++;
            pf[pos_symbol(via_dist[to] - 1u)]++;
          }
          at_i = to;
        }
        if (round == 0) {
          set_model(cf, pf);
          continue;
        }
        at_i = 0;
        for (uint32_t k = 0; k < count; k++) {
          uint32_t to = steps[k], len = to - at_i;
          if (via_len[to] == 1) literal(*at(pos + at_i));
          else match(len, via_dist[to]);
          at_i = to;
        }
        set_model(cf, pf);
      }
      pos += n;
      send_block();
    }
  }

  // ---- blocks ----
  void write_pt_len(const uint8_t* len, int n, int nbit, int special) {
    while (n > 0 && len[n - 1] == 0) n--;
    put(nbit, static_cast<uint32_t>(n));
    int i = 0;
    while (i < n) {
      int k = len[i++];
      if (k <= 6) put(3, static_cast<uint32_t>(k));
      else put(k - 3, (1u << (k - 3)) - 2);
      if (i == special) {
        int z = 0;
        while (z < 3 && i < n && len[i] == 0) {
          i++;
          z++;
        }
        put(2, static_cast<uint32_t>(z));
      }
    }
  }
  // The literal/length code lengths as code-length symbols: counts them (count) or writes
  // them with the code-length code.
  template <bool count>
  void c_len_symbols() {
    int n = NC;
    while (n > 0 && c_len[n - 1] == 0) n--;
    if (!count) put(9, static_cast<uint32_t>(n));
    auto emit = [&](int s) {
      if (count) t_freq[s]++;
      else put(t_len[s], t_code[s]);
    };
    int i = 0;
    while (i < n) {
      int k = c_len[i++];
      if (k != 0) {
        emit(k + 2);
        continue;
      }
      int run = 1;
      while (i < n && c_len[i] == 0) {
        i++;
        run++;
      }
      if (run <= 2) {
        for (int r = 0; r < run; r++) emit(0);
      } else if (run <= 18) {
        emit(1);
        if (!count) put(4, static_cast<uint32_t>(run - 3));
      } else if (run == 19) {
        emit(0);
        emit(1);
        if (!count) put(4, 15);
      } else {
        emit(2);
        if (!count) put(9, static_cast<uint32_t>(run - 20));
      }
    }
  }
  static int used(const uint32_t* freq, int n, int* only) {
    int u = 0;
    for (int i = 0; i < n; i++)
      if (freq[i]) {
        u++;
        *only = i;
      }
    return u;
  }
  static void make_codes(const uint8_t* len, int n, uint16_t* code) {
    uint32_t count[MAX_BITS + 2] = {}, start[MAX_BITS + 2] = {};
    for (int i = 0; i < n; i++) count[len[i]]++;
    for (int l = 1; l <= MAX_BITS; l++) start[l + 1] = start[l] + (count[l] << (MAX_BITS - l));
    for (int i = 0; i < n; i++) {
      int l = len[i];
      if (!l) continue;
      code[i] = static_cast<uint16_t>(start[l] >> (MAX_BITS - l));
      start[l] += 1u << (MAX_BITS - l);
    }
  }

  void send_block() {
    if (nsym == 0) return;
    put(16, nsym);
    int c_only = 0, p_only = 0, t_only = 0;
    lh5_code_lengths(c_freq, NC, MAX_BITS, c_len, lengths);
    if (used(c_freq, NC, &c_only) >= 2) {
      std::memset(t_freq, 0, sizeof t_freq);
      c_len_symbols<true>();
      lh5_code_lengths(t_freq, NT, MAX_BITS, t_len, lengths);
      if (used(t_freq, NT, &t_only) >= 2) {
        write_pt_len(t_len, NT, 5, 3);
        make_codes(t_len, NT, t_code);
      } else {  // one code-length symbol: it takes no bits
        put(5, 0);
        put(5, static_cast<uint32_t>(t_only));
        std::memset(t_len, 0, sizeof t_len);
      }
      c_len_symbols<false>();
      make_codes(c_len, NC, c_code);
    } else {  // one literal/length symbol: no tables, no bits per symbol
      put(5, 0);
      put(5, 0);
      put(9, 0);
      put(9, static_cast<uint32_t>(c_only));
    }
    lh5_code_lengths(p_freq, NP, MAX_BITS, p_len, lengths);
    if (used(p_freq, NP, &p_only) >= 2) {
      write_pt_len(p_len, NP, 4, -1);
      make_codes(p_len, NP, p_code);
    } else {  // one position symbol, or no match in the block
      put(4, 0);
      put(4, static_cast<uint32_t>(p_only));
    }
    // Each symbol's code as length << 16 | bits (0 for a symbol without bits: the only
    // one of its code); a position code goes out with its extra bits in one piece.
    uint32_t cc[NC], p_bits[NP], p_total[NP], p_mask[NP];
    for (int i = 0; i < NC; i++) cc[i] = c_len[i] ? static_cast<uint32_t>(c_len[i]) << 16 | c_code[i] : 0;
    for (int j = 0; j < NP; j++) {
      uint32_t extra = j > 1 ? static_cast<uint32_t>(j - 1) : 0;
      p_bits[j] = p_len[j] ? static_cast<uint32_t>(p_code[j]) << extra : 0;
      p_total[j] = p_len[j] + extra;
      p_mask[j] = (1u << extra) - 1;
    }
    for (uint32_t i = 0; i < nsym; i++) {
      uint32_t c = sym[i];
      put(static_cast<int>(cc[c] >> 16), cc[c] & 0xFFFF);
      if (c < 256) continue;
      uint32_t d = dist[i];
      int j = pos_symbol(d);
      put(static_cast<int>(p_total[j]), p_bits[j] | (d & p_mask[j]));
    }
    nsym = 0;
    std::memset(c_freq, 0, sizeof c_freq);
    std::memset(p_freq, 0, sizeof p_freq);
  }
};

Lh5Encoder::Lh5Encoder(int level, Lh5Output out, void* context)
    : s_(new Lh5EncoderState) {  // not value-initialised: reset(true) sets what must be set
  level = std::clamp(level, LH5_LEVEL_FAST, LH5_LEVEL_BEST);
  s_->out = out;
  s_->context = context;
  s_->lv = LEVELS[level];
  s_->reset(true);
}

Lh5Encoder::~Lh5Encoder() = default;

void Lh5Encoder::write(const void* data, size_t count) {
  Lh5EncoderState& s = *s_;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  s.total_in += count;
  while (count > 0) {
    uint64_t held = s.end - s.base;
    if (held == BUF_SIZE) {
      // Slide: keep the window before the next position to code (and the lookahead).
      uint64_t keep = s.pos > s.base + KEEP ? s.pos - KEEP : s.base;
      std::memmove(s.buf, s.buf + (keep - s.base), static_cast<size_t>(s.end - keep));
      s.base = keep;
      held = s.end - s.base;
    }
    size_t n = std::min<size_t>(count, static_cast<size_t>(BUF_SIZE - held));
    std::memcpy(s.buf + held, p, n);
    s.end += n;
    p += n;
    count -= n;
    if (s.lv.optimal) s.parse_optimal(false);
    else s.parse(false);
  }
}

void Lh5Encoder::finish() {
  Lh5EncoderState& s = *s_;
  if (s.lv.optimal) s.parse_optimal(true);
  else s.parse(true);
  s.send_block();
  s.put_last();
  s.flush_out();
  Level lv = s.lv;
  Lh5Output out = s.out;
  void* context = s.context;
  s.reset(false);
  s.lv = lv;
  s.out = out;
  s.context = context;
}

uint64_t Lh5Encoder::bytes_in() const { return s_->total_in; }
uint64_t Lh5Encoder::bytes_out() const { return s_->total_out + s_->ofill + static_cast<uint32_t>(s_->nacc) / 8; }

namespace {
void append(void* context, const uint8_t* data, size_t count) {
  static_cast<std::vector<uint8_t>*>(context)->insert(
      static_cast<std::vector<uint8_t>*>(context)->end(), data, data + count);
}
}  // namespace

std::vector<uint8_t> lh5_compress(const void* data, size_t count, int level) {
  std::vector<uint8_t> out;
  Lh5Encoder enc(level, append, &out);
  enc.write(data, count);
  enc.finish();
  return out;
}

void lh5_code_lengths(const uint32_t* freq, int n, int max_len, uint8_t* len) {
  std::unique_ptr<Lh5LengthScratch> scratch(new Lh5LengthScratch);
  lh5_code_lengths(freq, n, max_len, len, *scratch);
}

void lh5_code_lengths(const uint32_t* freq, int n, int max_len, uint8_t* len, Lh5LengthScratch& scratch) {
  std::memset(len, 0, static_cast<size_t>(n));
  constexpr int MAX_SYMS = Lh5LengthScratch::MAX_SYMS;
  if (n > MAX_SYMS || max_len > 32) return;
  // The used symbols in ascending frequency, ties in symbol order.
  uint64_t keyed[MAX_SYMS];
  size_t m = 0;
  for (int i = 0; i < n; i++)
    if (freq[i]) keyed[m++] = static_cast<uint64_t>(freq[i]) << 16 | static_cast<uint32_t>(i);
  if (m < 2) return;
  std::sort(keyed, keyed + m);
  // Package-merge: each level's list merges the symbols (in ascending weight) with the
  // pairs (packages) of the level below, a symbol first on equal weights, and keeps its
  // first 2m-2 entries. The top list's entries decide the lengths: a symbol gets one bit
  // for each level whose chosen entries include it, and the chosen packages of a level
  // are its first ones, made of the first entries of the level below.
  const size_t limit = 2 * m - 2;
  auto& weight = scratch.weight;
  auto& is_symbol = scratch.is_symbol;
  size_t size[32];
  size_t below = 0;  // entries of the level below
  for (int level = 0; level < max_len; level++) {
    const uint64_t* pw = weight[(level + 1) & 1];
    uint64_t* w = weight[level & 1];
    uint8_t* sym = is_symbol[level];
    size_t packages = below / 2, li = 0, pi = 0, k = 0;
    while (k < limit && (li < m || pi < packages)) {
      uint64_t lw = li < m ? keyed[li] >> 16 : 0;
      if (pi >= packages || (li < m && lw <= pw[2 * pi] + pw[2 * pi + 1])) {
        w[k] = lw;
        sym[k++] = 1;
        li++;
      } else {
        w[k] = pw[2 * pi] + pw[2 * pi + 1];
        sym[k++] = 0;
        pi++;
      }
    }
    size[level] = below = k;
  }
  uint32_t depth[MAX_SYMS] = {};
  size_t chosen = std::min(limit, size[max_len - 1]);
  for (int level = max_len - 1; level >= 0 && chosen > 0; level--) {
    size_t symbols = 0;
    for (size_t k = 0; k < chosen; k++) symbols += is_symbol[level][k];
    for (size_t i = 0; i < symbols; i++) depth[i]++;
    chosen = 2 * (chosen - symbols);
  }
  for (size_t i = 0; i < m; i++) len[keyed[i] & 0xFFFF] = static_cast<uint8_t>(depth[i]);
}
