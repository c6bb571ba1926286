// Molvex: netmail tracker and router for FidoNet-technology networks.
// Generates a full-size distribution nodelist and a Boss-form point list,
// deterministic for a seed: zones, regions with their own nodes, nets with
// the host's nodes and hub runs, Pvt/Hold/Down nodes, realistic fields.
#ifndef MOLVEX_BENCH_NODELIST_GEN_H_
#define MOLVEX_BENCH_NODELIST_GEN_H_

#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace nodelist_gen {

// A xorshift-style generator: the state is shifted and xored three times, then multiplied, and the
// high 32 bits are returned. OR-ing 1 into the seed keeps the state nonzero, because a zero state
// would stay zero.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed | 1) {}
  uint32_t Next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return static_cast<uint32_t>((s_ * 0x2545F4914F6CDD1Dull) >> 32);
  }
  // Returns a value from 0 to n-1 and needs n > 0; for example, Below(10) picks one of the ten
  // cities.
  int Below(int n) {
    return static_cast<int>(Next() % static_cast<uint32_t>(n));
  }

 private:
  uint64_t s_;
};

struct Generated {
  std::string nodelist;
  std::string pointlist;
  int nodes = 0;  // every listed address with a node number, hubs included
  int points = 0;
  // Counts nodelist lines only, including the three header lines; pointlist lines are not counted.
  int lines = 0;
};

inline Generated Generate(int targetNodes = 40000, int targetPoints = 50000,
                          uint64_t seed = 20040305) {
  static const char* const kCities[] = {
      "Saint_Petersburg", "Moscow", "Kingston_ON", "Berlin",      "Helsinki",
      "Perth_WA",         "Taipei", "Sao_Paulo",   "Novosibirsk", "Kyiv"};
  static const char* const kFlags[] = {
      "CM,XA,IBN",          "MO,IBN,INA:fido.example.net",
      "CM,XW,IBN,ITN",      "V34,V42b,XA",
      "CM,IBN:24555,U,ENC", "XX,IBN,IFC,INA:bbs.example.org",
      "MO,ICM,IBN",         "CM,V90C,XA,U,NEC,REC"};
  // Each zone gets percent of targetNodes, split evenly over its regions. Regions are numbered
  // upward from firstRegion, so zone 2 has regions 20 to 49.
  struct ZoneShape {
    int zone, percent, regions, firstRegion;
  } const kZones[] = {
      {1, 20, 8, 10}, {2, 55, 30, 20}, {3, 10, 3, 30}, {4, 15, 6, 40}};

  Rng rng(seed);
  Generated g;
  std::string& out = g.nodelist;
  out.reserve(static_cast<size_t>(targetNodes) * 96);
  std::vector<int> bossZone, bossNet, bossNode;

  // Every call draws from rng in a fixed order, so the whole output depends only on the seed.
  // Adding, removing or reordering a draw anywhere changes everything generated after it.
  auto line = [&](const char* keyword, int number, bool isNode) {
    char buf[256];
    int city = rng.Below(10);
    bool unpublished = rng.Below(4) == 0;
    char phone[32];
    if (unpublished)
      snprintf(phone, sizeof phone, "-Unpublished-");
    else
      snprintf(phone, sizeof phone, "7-%d-%03d-%04d", 100 + rng.Below(900),
               rng.Below(1000), rng.Below(10000));
    snprintf(buf, sizeof buf,
             "%s,%d,System_%d_%d,%s,Sysop_Name_%d,%s,%s,%s\r\n", keyword,
             number, number, rng.Below(100000), kCities[city],
             rng.Below(100000), phone, rng.Below(3) ? "33600" : "300",
             kFlags[rng.Below(8)]);
    out += buf;
    ++g.lines;
    if (isNode) ++g.nodes;
  };
  auto node = [&](int zone, int net, int number) {
    int r = rng.Below(100);
    // With r from 0 to 99, values 0-2 give Pvt, 3-4 give Hold, 5 gives Down and the rest give an
    // empty keyword. Only nodes with the empty keyword become point bosses.
    const char* kw = r < 3 ? "Pvt" : r < 5 ? "Hold" : r < 6 ? "Down" : "";
    line(kw, number, true);
    if (r >= 6) {
      bossZone.push_back(zone);
      bossNet.push_back(net);
      bossNode.push_back(number);
    }
  };

  out +=
      ";A FidoNet Nodelist for Friday, March 5, 2004 -- Day number 065 : "
      "12345\r\n";
  out += ";S Generated for the benchmark\r\n;\r\n";
  g.lines += 3;
  for (const ZoneShape& z : kZones) {
    line("Zone", z.zone, true);
    // The zone's own nodes 1 to 3 are recorded with net equal to the zone number.
    for (int i = 1; i <= 3; ++i) node(z.zone, z.zone, i);
    // For example, 40000 nodes in zone 2 gives 40000*55/100/30 = 733 per region.
    int perRegion = targetNodes * z.percent / 100 / z.regions;
    for (int r = 0; r < z.regions; ++r) {
      int region = z.firstRegion + r;
      line("Region", region, true);
      for (int i = 1; i <= 2; ++i) node(z.zone, region, 100 + i);
      int made = 0;
      // Nets are numbered region*100+k, and k stops at 99, so a region can end short of perRegion.
      for (int k = 1; made < perRegion && k < 100; ++k) {
        int net = region * 100 + k;
        int size = 5 + rng.Below(70);
        line("Host", net, true);
        int number = 1;
        int direct = 1 + rng.Below(5);
        for (int i = 0; i < direct && i < size; ++i)
          node(z.zone, net, number++);
        // There is one hub for each full 15 nodes: a net of 40 gets 2 hubs and a net of 15 or
        // fewer gets none.
        int hubs = size > 15 ? size / 15 : 0;
        int left = size - direct;
        for (int h = 1; h <= hubs; ++h) {
          line("Hub", h * 100, true);
          // Each hub takes an even share of what is left, and the last hub takes the rest. For
          // example, with left 37 and 2 hubs the runs are 18 and 19.
          int run = h == hubs ? left : left / (hubs - h + 1);
          for (int i = 0; i < run; ++i) node(z.zone, net, number++);
          left -= run;
        }
        // Only runs when the net has no hubs, since otherwise the last hub has already taken all
        // of left.
        for (int i = 0; i < left; ++i) node(z.zone, net, number++);
        // The Host line and the Hub lines count toward the region's quota.
        made += size + 1 + hubs;
      }
    }
  }
  // A Ctrl-Z end-of-file byte follows the last line.
  out += '\x1A';

  std::string& pts = g.pointlist;
  pts.reserve(static_cast<size_t>(targetPoints) * 64);
  pts += ";A Pointlist for Friday, March 5, 2004 -- Day number 065 : 54321\r\n";
  size_t n = bossNode.size();
  // A step prime to n visits every boss once, in a scattered order.
  size_t step = 7919;
  while (n && std::gcd(step, n) != 1) ++step;
  // Stops at targetPoints or after each boss has been visited once. A boss's run of 1 to 20 points
  // can push the total up to 19 past the target.
  for (size_t i = 0, b = 0; g.points < targetPoints && i < n;
       ++i, b = (b + step) % n) {
    char buf[160];
    snprintf(buf, sizeof buf, "Boss,%d:%d/%d\r\n", bossZone[b], bossNet[b],
             bossNode[b]);
    pts += buf;
    int count = 1 + rng.Below(20);
    for (int p = 1; p <= count; ++p) {
      snprintf(buf, sizeof buf,
               ",%d,Point_%d,%s,Point_Sysop_%d,-Unpublished-,300,MO\r\n", p,
               rng.Below(100000), kCities[rng.Below(10)], rng.Below(100000));
      pts += buf;
      ++g.points;
    }
  }
  pts += '\x1A';
  return g;
}

}  // namespace nodelist_gen

#endif  // MOLVEX_BENCH_NODELIST_GEN_H_
