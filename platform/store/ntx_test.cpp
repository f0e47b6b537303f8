// Tests of the NTX engine: the interop fixture, a model of random updates,
// the bulk builder, key encoding, damaged files and shared use.
#include "platform/store/ntx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/store/error.h"
#include "platform/store/ntx_build.h"
#include "platform/store/ntx_key.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Strips the trailing blanks that pad keys to the key size.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// In-order walk as "key/recno " pairs, the form that kFixtureWalk and PerlWalk use.
std::string Walk(NtxIndex& ix) {
  std::string out;
  for (bool ok = ix.First(); ok; ok = ix.Next()) out += Trim(ix.key()) + "/" + std::to_string(ix.recno()) + " ";
  return out;
}

// Walks from the last entry backwards and then reverses, so a correct index yields the same string
// as Walk.
std::string WalkBack(NtxIndex& ix) {
  std::vector<std::string> parts;
  for (bool ok = ix.Last(); ok; ok = ix.Prev())
    parts.push_back(Trim(ix.key()) + "/" + std::to_string(ix.recno()) + " ");
  std::reverse(parts.begin(), parts.end());
  std::string out;
  for (auto& p : parts) out += p;
  return out;
}

// The in-order walk of ntx-char.ntx as its README lists it.
const char kFixtureWalk[] =
    "1/4 1/20 1/32 1/48 10/1 10/11 10/29 10/39 15/7 15/35 1w/57 1z/27 1z/55 2/9 2/19 2/37 "
    "2/47 2h/26 2h/54 2w/58 2z/28 2z/56 3/5 3/18 3/33 3/46 3a/21 3a/49 3w/59 4/10 4/17 4/38 "
    "4/45 4e/24 4e/52 4w/60 5/6 5/16 5/34 5/44 5b/22 5b/50 5w/61 6/3 6/15 6/31 6/43 6g/25 "
    "6g/53 6w/62 7/8 7/14 7/36 7/42 7w/63 7w/64 8/2 8/13 8/30 8/41 8d/23 8d/51 8w/65 9/12 "
    "9/40 9g/66 9h/67 9w/68 ";

// Runs the independent reader over an index and returns its walk in the same
// form as Walk(); empty when the reader is not installed.
std::string PerlWalk(const std::string& ntx, const char* type = "char") {
  // Gives an empty result when the reader module is missing.
  if (std::system("perl -MXBase::Index -e 1 >/dev/null 2>&1") != 0) return "";
  const std::string out = ntx + ".perl";
  const std::string cmd =
      std::string("perl -MXBase::Index -e '") +
      "my $i = XBase::ntx->new($ARGV[0], type => $ARGV[1]) or die XBase::Index->errstr;"
      "$i->prepare_select; while (my @d = $i->fetch) { $d[0] =~ s/ +$//; print \"$d[0]/$d[1] \" }' " +
      ntx + " " + type + " > " + out + " 2>&1";
  // A nonzero exit gives a fixed text that never equals a walk.
  if (std::system(cmd.c_str()) != 0) return "perl failed";
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The same probe PerlWalk makes, used to skip comparisons when the reader is absent.
bool HavePerlReader() { return std::system("perl -MXBase::Index -e 1 >/dev/null 2>&1") == 0; }

NtxOptions Opts(int key_size, bool unique = false, bool descending = false, std::string key_expr = "K",
                std::string for_expr = "") {
  NtxOptions o;
  o.key_expr = std::move(key_expr);
  o.for_expr = std::move(for_expr);
  o.key_size = key_size;
  o.unique = unique;
  o.descending = descending;
  return o;
}

// ---------------------------------------------------------------------------

TEST(NtxFixture, ReadsAndUpdatesTheInteropIndex) {
  const std::string dir = test::XbaseFixtures();
  if (dir.empty()) GTEST_SKIP() << "xbase-interop fixtures not found";
  {
    NtxIndex ix;
    ASSERT_TRUE(ix.Open(dir + "/ntx-char.ntx", OpenMode::kReadOnly));
    EXPECT_EQ(ix.header().key_expr, "ntx_char->v1");
    // Key size 78 gives items of 86 bytes. Each item also takes a 2-byte slot after the 2-byte
    // count, so 88*(max+1) <= 1022, which gives max 10.
    EXPECT_EQ(ix.key_size(), 78);
    EXPECT_EQ(ix.header().max_items, 10);
    EXPECT_EQ(Walk(ix), kFixtureWalk);
    EXPECT_EQ(WalkBack(ix), kFixtureWalk);
    EXPECT_EQ(ix.Check().size(), 68u);
    // Seeks: a run split between a leaf and the root, prefixes, soft.
    struct Case {
      const char* value;
      bool soft;
      bool found;
      const char* key;
      uint32_t recno;
    };
    // A soft seek that misses lands on the next greater key ("2a" lands on "2h"). A hard miss, or
    // a soft seek past the last key, leaves the cursor at the end.
    const Case cases[] = {
        {"2", false, true, "2", 9},    {"2z", false, true, "2z", 28},   {"1z", false, true, "1z", 27},
        {"9w", false, true, "9w", 68}, {"2a", true, false, "2h", 26},   {"2a", false, false, nullptr, 0},
        {"0", true, false, "1", 4},    {"9x", true, false, nullptr, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.value);
      EXPECT_EQ(ix.Seek(c.value, c.soft), c.found);
      if (c.key == nullptr) {
        EXPECT_TRUE(ix.at_end());
      } else {
        ASSERT_FALSE(ix.at_end());
        EXPECT_EQ(Trim(ix.key()), c.key);
        EXPECT_EQ(ix.recno(), c.recno);
      }
    }
    // A walk continues across pages from a seek, both ways.
    ASSERT_TRUE(ix.Seek("15", false));
    ASSERT_TRUE(ix.Next());
    EXPECT_EQ(ix.recno(), 35u);
    ASSERT_TRUE(ix.Next());
    EXPECT_EQ(Trim(ix.key()), "1w");
    ASSERT_TRUE(ix.Prev());
    ASSERT_TRUE(ix.Prev());
    EXPECT_EQ(ix.recno(), 7u);
  }

  // Update a copy: delete root and leaf entries (forcing merges), insert
  // duplicates and new keys (forcing splits), then compare with a model.
  ScratchDir tmp;
  // Updates go to a copy so that the fixture stays unchanged.
  const std::string copy = tmp / "ntx-char.ntx";
  fs::copy_file(dir + "/ntx-char.ntx", copy);
  NtxIndex ix;
  ASSERT_TRUE(ix.Open(copy, OpenMode::kShared));
  std::set<std::pair<std::string, uint32_t>> model;
  // The model is seeded from the fixture's own entries, with padded keys as Check returns them.
  for (const auto& e : ix.Check()) model.insert({e.key, e.recno});
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    if (rng() % 2 == 0 && !model.empty()) {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      ASSERT_TRUE(ix.Delete(it->first, it->second));
      model.erase(it);
    } else {
      // Keys built from ten digits and three letters collide often, so inserts pile up duplicates
      // of one key.
      std::string key = std::to_string(rng() % 10) + std::string(1, char('a' + rng() % 3));
      const uint32_t recno = 100 + static_cast<uint32_t>(round);
      ASSERT_TRUE(ix.Insert(key, recno));
      // FitKey pads the key as the index stores it, so model keys compare like index keys.
      model.insert({ix.FitKey(key), recno});
    }
  }
  std::string expected;
  for (const auto& [k, r] : model) expected += Trim(k) + "/" + std::to_string(r) + " ";
  const auto entries = ix.Check();
  EXPECT_EQ(entries.size(), model.size());
  EXPECT_EQ(Walk(ix), expected);
  EXPECT_EQ(WalkBack(ix), expected);
  ix.Close();
  if (HavePerlReader()) {
    // The independent reader must see the same entries, in the same order, after our splits and
    // merges.
    EXPECT_EQ(PerlWalk(copy), expected);
  }
}

// ---------------------------------------------------------------------------

struct ModelCase {
  const char* name;
  int key_size;
  bool unique;
  bool descending;
};

class NtxModel : public ::testing::TestWithParam<ModelCase> {};

// Random inserts, duplicates and deletes against an ordered multiset, with a
// full structural check after each batch and both walk directions compared.
TEST_P(NtxModel, RandomUpdatesMatchTheModel) {
  const ModelCase& mc = GetParam();
  ScratchDir tmp;
  const std::string path = tmp / "m.ntx";
  NtxIndex ix;
  ix.Create(path, Opts(mc.key_size, mc.unique, mc.descending));
  // Orders like the index: keys reversed for a descending index, and records ascending within a
  // key either way.
  auto less = [&](const NtxEntry& a, const NtxEntry& b) {
    if (a.key != b.key) return mc.descending ? a.key > b.key : a.key < b.key;
    return a.recno < b.recno;
  };
  std::set<NtxEntry, decltype(less)> model(less);
  // The seed varies with the key size, so each variant gets its own sequence.
  std::mt19937 rng(42 + mc.key_size);
  uint32_t next_rec = 1;
  for (int batch = 0; batch < 25; ++batch) {
    for (int op = 0; op < 120; ++op) {
      const int dice = static_cast<int>(rng() % 10);
      // About 60% inserts, 30% deletes of an existing entry and 10% deletes of an absent key; an
      // empty model always inserts.
      if (dice < 6 || model.empty()) {
        // Keys from 0..299 repeat, which gives duplicates and, in the unique variants, refused
        // inserts.
        const std::string key = ix.FitKey(std::to_string(rng() % 300));
        const uint32_t recno = next_rec++;
        const bool present = std::any_of(model.begin(), model.end(), [&](const NtxEntry& e) { return e.key == key; });
        const bool added = ix.Insert(key, recno);
        // A unique index refuses a key already present, and the model is left unchanged.
        EXPECT_EQ(added, !(mc.unique && present));
        if (added) model.insert({key, recno});
      } else if (dice < 9) {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        ASSERT_TRUE(ix.Delete(it->key, it->recno));
        model.erase(it);
      } else {
        // "nope" never matches a numeric key, so Delete must report false.
        EXPECT_FALSE(ix.Delete(ix.FitKey("nope"), 1));
      }
    }
    // Grow large, then shrink to nothing, so merges reach the root.
    if (batch == 15) {
      // Deletes all but three entries, driving merges up to the root before growth resumes.
      while (model.size() > 3) {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        ASSERT_TRUE(ix.Delete(it->key, it->recno));
        model.erase(it);
      }
    }
    const auto entries = ix.Check();
    // The whole entry list must match the model after every batch, not just its size.
    ASSERT_EQ(entries, std::vector<NtxEntry>(model.begin(), model.end())) << "batch " << batch;
  }
  std::vector<NtxEntry> back;
  for (bool ok = ix.Last(); ok; ok = ix.Prev()) back.push_back({ix.key(), ix.recno()});
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, std::vector<NtxEntry>(model.begin(), model.end()));
}

// By 2 + (item+2)*(max+1) <= 1024 with item = key+8: key size 90 gives max 9, 12 gives 45 and 60
// gives 13.
INSTANTIATE_TEST_SUITE_P(Variants, NtxModel,
                         ::testing::Values(ModelCase{"Small", 90, false, false},  // max 9, deep trees
                                           ModelCase{"Wide", 12, false, false},   // max 45
                                           ModelCase{"Unique", 90, true, false},
                                           ModelCase{"Descending", 90, false, true},
                                           ModelCase{"UniqueDescending", 60, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NtxUpdate, RemovedKeysLeaveNoByteInTheFile) {
  for (const OpenMode mode : {OpenMode::kShared, OpenMode::kExclusive}) {
    SCOPED_TRACE(mode == OpenMode::kShared ? "shared" : "exclusive");
    ScratchDir tmp;
    const std::string path = tmp / "names.ntx";
    // The first 9 bytes of each key are unique to its record, so the file's bytes can be searched
    // for each one.
    const auto key = [](int r) {
      char k[24];
      std::snprintf(k, sizeof k, "DURAND%03d LYON%03d", r, r);
      return std::string(k);
    };
    {
      NtxIndex ix;
      ix.Create(path, Opts(20));
      // Inserted one at a time through the update path, not the builder.
      for (int r = 1; r <= 400; ++r) ASSERT_TRUE(ix.Insert(ix.FitKey(key(r)), uint32_t(r)));
    }
    NtxIndex ix;
    ASSERT_TRUE(ix.Open(path, mode));
    // Removals empty pages (merges, borrows, freed pages) and moves keys.
    for (int r = 1; r <= 400; ++r) {
      // Every fourth key is moved to "MOVED"; of the rest, only multiples of 3 up to 300 stay.
      if (r % 4 == 0) {
        ASSERT_TRUE(ix.Replace(ix.FitKey(key(r)), ix.FitKey("MOVED"), uint32_t(r)));
      } else if (r % 3 != 0 || r > 300) {
        ASSERT_TRUE(ix.Delete(ix.FitKey(key(r)), uint32_t(r)));
      }
    }
    ix.Close();
    const std::string bytes = test::ReadBytes(path);
    int kept = 0;
    for (int r = 1; r <= 400; ++r) {
      const bool stays = r % 4 != 0 && r % 3 == 0 && r <= 300;
      kept += stays;
      // A removed or moved key's prefix must not occur anywhere in the file, including free slots
      // and freed pages.
      EXPECT_EQ(bytes.find(key(r).substr(0, 9)) != std::string::npos, stays) << key(r);
    }
    NtxIndex check;
    ASSERT_TRUE(check.Open(path, OpenMode::kReadOnly));
    // The survivors plus 100 entries under "MOVED", one for each multiple of 4 up to 400.
    EXPECT_EQ(check.Check().size(), size_t(kept + 100));
  }
}

TEST(NtxUpdate, ChurnKeepsTheFileBounded) {
  ScratchDir tmp;
  const std::string path = tmp / "churn.ntx";
  NtxIndex ix;
  ix.Create(path, Opts(90));
  // r*7919 % 1000 scatters keys, with repeats, over 0..999.
  for (uint32_t r = 1; r <= 200; ++r) ix.Insert(ix.FitKey(std::to_string(r * 7919 % 1000)), r);
  std::mt19937 rng(3);
  std::vector<std::string> keys(201);
  // Tracks each record's current key, so Replace can name the old entry.
  for (uint32_t r = 1; r <= 200; ++r) keys[r] = ix.FitKey(std::to_string(r * 7919 % 1000));
  uint64_t size_after_warmup = 0;
  for (int change = 0; change < 5000; ++change) {
    const uint32_t r = 1 + rng() % 200;
    const std::string nk = ix.FitKey(std::to_string(rng() % 1000));
    ASSERT_TRUE(ix.Replace(keys[r], nk, r));
    keys[r] = nk;
    // The size after 500 changes is the baseline; later churn must reuse freed pages.
    if (change == 500) size_after_warmup = fs::file_size(path);
  }
  EXPECT_EQ(ix.Check().size(), 200u);
  // Allows at most 8 pages of growth over the remaining changes.
  EXPECT_LE(fs::file_size(path), size_after_warmup + 8 * kNtxPageSize);
}

// ---------------------------------------------------------------------------

TEST(NtxBuild, ExternalSortAndInMemoryBuildTheSameTree) {
  struct Case {
    const char* name;
    bool unique;
    bool descending;
    int count;
  };
  // 45 is the max for key size 12, so it fills one leaf exactly; 46 needs a root over two leaves.
  const Case cases[] = {{"plain", false, false, 20000},     {"unique", true, false, 20000},
                        {"descending", false, true, 20000}, {"empty", false, false, 0},
                        {"one", false, false, 1},           {"one page", false, false, 45},
                        {"two pages", false, false, 46}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir tmp;
    std::mt19937 rng(11);
    std::vector<NtxEntry> input;
    // Keys are drawn from 5000 values, so 20000 entries carry many duplicate keys.
    for (int r = 1; r <= c.count; ++r) input.push_back({std::to_string(rng() % 5000), static_cast<uint32_t>(r)});
    std::shuffle(input.begin(), input.end(), rng);
    const NtxOptions opt = Opts(12, c.unique, c.descending);
    std::vector<std::vector<NtxEntry>> results;
    // The default budget keeps every case in memory. 64 KiB spills: each entry costs 16 record
    // bytes plus a sort reference, so with a 16-byte Ref about 2048 entries fill a run.
    for (size_t budget : {kNtxSortBudget, size_t{64 << 10}}) {
      const std::string path = tmp / (std::to_string(budget) + ".ntx");
      NtxBuilder b(path, opt, budget);
      for (const auto& e : input) b.Add(e.key, e.recno);
      // Only the large cases must spill more than once, so that the heap merge is exercised.
      if (budget < kNtxSortBudget && c.count > 10000) {
        EXPECT_GT(b.runs(), 1u);
      }
      b.Finish();
      NtxIndex ix;
      ASSERT_TRUE(ix.Open(path, OpenMode::kExclusive));
      results.push_back(ix.Check());
      // The built tree takes updates like any other.
      ASSERT_TRUE(ix.Insert("zzz", 999999));
      ASSERT_TRUE(ix.Delete("zzz", 999999));
      EXPECT_EQ(ix.Check(), results.back());
    }
    EXPECT_EQ(results[0], results[1]);
    // Expected: sorted by (key, recno), reversed keys when descending, first
    // record of each key when unique.
    std::vector<NtxEntry> want;
    // Pads keys to the key size 12, as the builder does.
    for (auto e : input) want.push_back({e.key + std::string(12 - e.key.size(), ' '), e.recno});
    std::sort(want.begin(), want.end(), [&](const NtxEntry& a, const NtxEntry& b) {
      if (a.key != b.key) return c.descending ? a.key > b.key : a.key < b.key;
      return a.recno < b.recno;
    });
    // After the sort, std::unique keeps the first of each run of equal keys, which is its lowest
    // record.
    if (c.unique)
      want.erase(
          std::unique(want.begin(), want.end(), [](const NtxEntry& a, const NtxEntry& b) { return a.key == b.key; }),
          want.end());
    EXPECT_EQ(results[0], want);
  }
}

TEST(NtxBuild, HeaderFieldsAndTheIndependentReader) {
  ScratchDir tmp;
  const std::string path = tmp / "clicp.ntx";
  // Key size 10 gives items of 18 bytes and, from 20*(max+1) <= 1022, a max of 50 and a half of
  // 25.
  NtxBuilder b(path, Opts(10, false, false, "CLICP+SUBSTR(CLIVILLE,1,5)", "!DELETED()"));
  b.Add("75001PARIS", 1);
  EXPECT_EQ(b.Finish(), 1u);
  std::array<uint8_t, 1024> h{};
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(h.data()), 1024);
  EXPECT_EQ(h[0], 0x07);                             // conditional signature
  EXPECT_EQ(NtxGet16(&h[12]), 18);                   // item size
  EXPECT_EQ(NtxGet16(&h[18]), 1022 / 20 - 1);        // max
  EXPECT_EQ(NtxGet16(&h[20]), (1022 / 20 - 1) / 2);  // half
  EXPECT_STREQ(reinterpret_cast<char*>(&h[22]), "CLICP+SUBSTR(CLIVILLE,1,5)");
  EXPECT_STREQ(reinterpret_cast<char*>(&h[282]), "!DELETED()");
  EXPECT_STREQ(reinterpret_cast<char*>(&h[538]), "CLICP");

  // The independent reader refuses conditional signatures, as older readers
  // do, so it walks a plain index: three levels, then updated by us.
  if (!HavePerlReader()) GTEST_SKIP() << "independent reader not installed";
  const std::string plain = tmp / "plain.ntx";
  NtxBuilder p(plain, Opts(10));
  // 7 and 3000 share no factor, so r*7 % 3000 runs through 0..2999 and all 3000 keys are distinct.
  // With max 50, height 2 holds at most 50*51+50 = 2600 entries, so the tree has three levels.
  for (uint32_t r = 1; r <= 3000; ++r) p.Add(std::to_string(10000 + r * 7 % 3000), r);
  p.Finish();
  NtxIndex ix;
  ASSERT_TRUE(ix.Open(plain, OpenMode::kExclusive));
  // Deletes every third record; FitKey pads the key so it matches the stored entry.
  for (uint32_t r = 1; r <= 3000; r += 3) ASSERT_TRUE(ix.Delete(ix.FitKey(std::to_string(10000 + r * 7 % 3000)), r));
  for (uint32_t r = 3001; r <= 4000; ++r) ASSERT_TRUE(ix.Insert(std::to_string(10000 + r * 13 % 5000), r));
  const std::string want = Walk(ix);
  ix.Close();
  const std::string got = PerlWalk(plain);
  // Prints only the start of a mismatched walk.
  EXPECT_TRUE(got == want) << got.substr(0, 300);
}

// ---------------------------------------------------------------------------

TEST(NtxKey, EncodesValues) {
  struct Case {
    Value v;
    int size;
    int dec;
    std::string want;
  };
  // The -0.001 case rounds to zero at 2 decimals and so loses its sign.
  const Case cases[] = {
      {Value::Str("AB"), 4, 0, "AB  "},
      {Value::Str("ABCDEF"), 4, 0, "ABCD"},
      {Value::Dat(Date::FromYmd(2024, 3, 9)), 8, 0, "20240309"},
      {Value::Dat(Date()), 8, 0, "        "},
      {Value::Bool(true), 1, 0, "T"},
      {Value::Bool(false), 1, 0, "F"},
      {Value::Num(12.5, 2), 6, 2, "012.50"},
      {Value::Num(-12.5, 2), 6, 2, ",+*.',"},
      {Value::Num(-0.001, 2), 6, 2, "000.00"},
      {Value::Num(42, 0), 5, 0, "00042"},
      {Value::Num(123456, 0), 4, 0, "9999"},
      {Value(), 3, 0, "   "},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeKey(c.v, c.size, c.dec), c.want);
  // Byte order of encoded numbers is numeric order, negatives included.
  const double nums[] = {-999.99, -100, -12.5, -12.4, -1, -0.01, 0, 0.01, 1, 12.4, 12.5, 100, 999.99};
  // Neighbours must encode in strictly increasing byte order, across the sign change too.
  for (size_t k = 1; k < std::size(nums); ++k)
    EXPECT_LT(EncodeKey(Value::Num(nums[k - 1], 2), 7, 2), EncodeKey(Value::Num(nums[k], 2), 7, 2)) << nums[k];
  EXPECT_EQ(KeySpecOf(Value::Str("ABC")).size, 3);
  // With a width of 8 given, the decimals pass through unchanged.
  EXPECT_EQ(KeySpecOf(Value::Num(1.5, 2), 8).decimals, 2);
  EXPECT_EQ(KeySpecOf(Value::Dat(Date())).size, 8);
}

// ---------------------------------------------------------------------------

// Builds a three-level index (key size 90: max 9) to damage.
std::string BuildSample(const ScratchDir& tmp, const std::string& name, int count = 400) {
  // 400 entries at max 9 need height 3, with a root over 5 subtrees of 80, 79, 79, 79 and 79
  // entries.
  const std::string path = tmp / name;
  NtxBuilder b(path, Opts(90));
  for (int r = 1; r <= count; ++r) b.Add(std::to_string(r), static_cast<uint32_t>(r));
  b.Finish();
  return path;
}

// Opens, walks, seeks, checks and updates; returns the error text, or "" when
// everything worked (a damaged file may still read as a valid tree).
std::string Exercise(const std::string& path) {
  // Errors are expected as StoreError naming the file; any other exception escapes and fails the
  // test.
  try {
    NtxIndex ix;
    if (!ix.Open(path, OpenMode::kShared)) return "refused";
    int steps = 0;
    // Step limits stop the walks on a damaged file whose pages form a loop.
    for (bool ok = ix.First(); ok && steps < 100000; ok = ix.Next()) ++steps;
    for (bool ok = ix.Last(); ok && steps < 200000; ok = ix.Prev()) ++steps;
    ix.Seek("2", false);
    ix.Insert("5", 777);
    ix.Delete(ix.FitKey("17"), 17);
    ix.Check();
    return "";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    return e.what();
  }
}

TEST(NtxDamage, ClearErrorsNamingTheFile) {
  ScratchDir tmp;
  const std::string good = BuildSample(tmp, "good.ntx");
  uint32_t root;
  {
    NtxIndex ix;
    ASSERT_TRUE(ix.Open(good, OpenMode::kExclusive));
    // The root offset is read back so that some cases can damage the root page itself.
    root = ix.header().root;
  }
  // Page 1 is the first leaf written by the builder; its parent comes later.
  struct Case {
    const char* name;
    uint64_t off;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  // Values are little-endian. 0x0410 = 1040 is not a multiple of 1024. With max 9 the first slot
  // starts at 22 (2 + 2*10), so root+22 is the child of the root's first item. Writing 22 into
  // slot 1 of page 1 repeats slot 0, and 0x03F0 = 1008 puts an item past the page end.
  const Case cases[] = {
      {"signature", 0, {0x42, 0x00}, "signature"},
      {"item size", 12, {99, 0}, "item size"},
      {"key size", 14, {0, 1}, "key size"},
      {"max too large", 18, {200, 0}, "max keys"},
      {"root outside", 4, {0, 0, 0, 1}, "root"},
      {"root unaligned", 4, {0x10, 0x04, 0, 0}, "root"},
      {"count above max", 1024, {50, 0}, "holds 50 keys"},
      {"slot outside page", 1024 + 2, {0xF0, 0x03}, "slot table"},
      {"slot repeated", 1024 + 4, {22, 0}, "slot table"},
      {"child is the root (loop)",
       root + 22,
       {static_cast<uint8_t>(root), static_cast<uint8_t>(root >> 8), 0, 0},
       "deeper"},
      {"child unaligned", root + 22, {0x01, 0x04, 0, 0}, "outside"},
      {"child past the end", root + 22, {0, 0, 0, 0x40}, "outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index in the array keeps the file names distinct.
    const std::string bad = tmp / ("bad-" + std::to_string(&c - cases) + ".ntx");
    fs::copy_file(good, bad);
    std::fstream f(bad, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(c.off));
    f.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    f.close();
    const std::string err = Exercise(bad);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
  // The undamaged copy must pass every operation.
  EXPECT_EQ(Exercise(good), "");
  // A file too short for a header.
  const std::string tiny = tmp / "tiny.ntx";
  std::ofstream(tiny) << "NTX";
  // Three bytes are too short for a header.
  EXPECT_NE(Exercise(tiny).find("shorter"), std::string::npos);
}

// Random byte mutations of a valid index give a StoreError or a consistent
// result: never a crash, never a hang.
TEST(NtxDamage, MutatedPagesNeverCrash) {
  ScratchDir tmp;
  const std::string good = BuildSample(tmp, "good.ntx", 300);
  // The page count comes from the file size, so each edit falls inside the file.
  const auto size = fs::file_size(good);
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    const std::string bad = tmp / "fuzz.ntx";
    fs::remove(bad);
    fs::copy_file(good, bad);
    std::fstream f(bad, std::ios::in | std::ios::out | std::ios::binary);
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // Most mutations hit the count and the slot tables, where they matter.
      const uint64_t page = rng() % (size / 1024);
      const uint64_t off = page * 1024 + (rng() % 3 == 0 ? rng() % 1024 : rng() % 24);
      f.seekp(static_cast<std::streamoff>(off));
      f.put(static_cast<char>(rng() % 4 == 0 ? 0 : rng()));
    }
    f.close();
    // The result is ignored: only a crash or a hang fails here, and Exercise's step limits bound
    // the walks.
    Exercise(bad);
  }
}

// ---------------------------------------------------------------------------

TEST(NtxShared, TwoHandlesSeeEachOthersUpdates) {
  ScratchDir tmp;
  const std::string path = BuildSample(tmp, "s.ntx", 100);
  NtxIndex a, b;
  ASSERT_TRUE(a.Open(path, OpenMode::kShared));
  ASSERT_TRUE(b.Open(path, OpenMode::kShared));
  // b's cursor sits on record 50 before a changes the tree.
  ASSERT_TRUE(b.Seek("50", false));
  EXPECT_EQ(b.recno(), 50u);
  // a removes b's current entry and its neighbour; b's cursor carries on
  // from where the entry was.
  ASSERT_TRUE(a.Delete(a.FitKey("50"), 50));
  ASSERT_TRUE(a.Delete(a.FitKey("51"), 51));
  ASSERT_TRUE(a.Insert("505", 1000));
  // "505" sorts between "50" and "51" byte by byte, so once 50 and 51 are gone, b's next entry is
  // a's insert.
  ASSERT_TRUE(b.Next());
  EXPECT_EQ(Trim(b.key()), "505");
  ASSERT_TRUE(b.Next());
  EXPECT_EQ(Trim(b.key()), "52");
  EXPECT_TRUE(b.Seek("505", false));
  EXPECT_EQ(a.header().counter, 3);
  // An exclusive open is refused while shared handles are open.
  NtxIndex c;
  // a and b still hold shared opens.
  EXPECT_FALSE(c.Open(path, OpenMode::kExclusive));
}

TEST(NtxShared, RebuildUnderAnOpenHandleIsRefused) {
  ScratchDir tmp;
  const std::string path = BuildSample(tmp, "r.ntx", 50);
  // The bytes are kept to show that the refused rebuild left the file untouched.
  const std::string before = test::ReadBytes(path);
  NtxIndex b;
  ASSERT_TRUE(b.Open(path, OpenMode::kShared));
  NtxBuilder nb(path, Opts(90));
  nb.Add("zz", 7);
  try {
    nb.Finish();
    ADD_FAILURE();
  } catch (const StoreError& e) {
    EXPECT_EQ(e.file(), path);
    EXPECT_NE(std::string(e.what()).find("in use by another station"), std::string::npos);
  }
  EXPECT_EQ(test::ReadBytes(path), before);
  // The open handle still reads the old tree.
  ASSERT_TRUE(b.First());
  EXPECT_EQ(Trim(b.key()), "1");
}

TEST(NtxShared, HoldKeepsTheLockAcrossOperations) {
  ScratchDir tmp;
  const std::string path = BuildSample(tmp, "h.ntx", 100);
  NtxIndex ix;
  ASSERT_TRUE(ix.Open(path, OpenMode::kShared));
  File probe;
  ASSERT_TRUE(probe.Open(path, OpenMode::kShared));
  {
    NtxHold hold(ix);
    // Holds nest; the lock stays until the outer hold ends.
    NtxHold nested(ix);
    ASSERT_TRUE(ix.Seek("5", false));
    ASSERT_TRUE(ix.Next());
    ASSERT_TRUE(ix.Insert("5", 500));
    EXPECT_FALSE(probe.TryLock(kLockBase, 1));  // still held between operations
  }
  EXPECT_TRUE(probe.TryLock(kLockBase, 1));
  probe.Unlock(kLockBase, 1);
  // 100 entries plus the one inserted under the hold.
  EXPECT_EQ(ix.Check().size(), 101u);
  ix.Close();

  // Signature bit 0x10 moves the lock byte to 0xFFFFFFFF.
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.put(0x16);
  }
  ASSERT_TRUE(ix.Open(path, OpenMode::kShared));
  {
    NtxHold hold(ix);
    EXPECT_TRUE(ix.Seek("5", false));
    EXPECT_FALSE(probe.TryLock(0xFFFFFFFFULL, 1));
    // The lock byte has moved, so kLockBase is free.
    EXPECT_TRUE(probe.TryLock(kLockBase, 1));
    probe.Unlock(kLockBase, 1);
  }
  EXPECT_TRUE(probe.TryLock(0xFFFFFFFFULL, 1));
}

// An update that fails half-way leaves none of its changes and keeps the
// earlier ones: exclusive updates stay in memory until close, shared ones
// are on disk already.
TEST(NtxUpdate, FailedUpdateIsUndoneAndEarlierUpdatesKept) {
  for (OpenMode mode : {OpenMode::kExclusive, OpenMode::kShared}) {
    SCOPED_TRACE(mode == OpenMode::kShared ? "shared" : "exclusive");
    ScratchDir tmp;
    // 99 entries, max 9: a root over ten full leaves; the first two leaves
    // hold entries 0..8 and 10..18 (entry 9 separates them); page 1 is the first.
    const std::string path = BuildSample(tmp, "x.ntx", 99);
    std::vector<NtxEntry> all;
    {
      NtxIndex ro;
      ASSERT_TRUE(ro.Open(path, OpenMode::kReadOnly));
      all = ro.Check();
    }
    std::string page1(1024, '\0');
    std::ifstream(path, std::ios::binary).seekg(1024).read(page1.data(), 1024);
    auto write_page1 = [&](const std::string& bytes) {
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(1024);
      f.write(bytes.data(), 1024);
    };
    std::vector<NtxEntry> want;
    {
      NtxIndex ix;
      ASSERT_TRUE(ix.Open(path, mode));
      // Five deletes take leaf 2 from 9 entries to 4, which is half of 9.
      for (int k = 10; k < 15; ++k) ASSERT_TRUE(ix.Delete(all[k].key, all[k].recno));  // leaf 2 down to half
      std::string bad = page1;
      // The first byte is the low byte of page 1's count, and 100 exceeds max 9.
      bad[0] = 100;  // more keys than a page holds
      write_page1(bad);
      // The next delete empties leaf 2 below half, then fails on its sibling.
      EXPECT_THROW(ix.Delete(all[15].key, all[15].recno), StoreError);
      // Restores the sibling so that the following checks read a valid tree.
      write_page1(page1);
      want = ix.Check();
      // The failed delete is undone and the five earlier ones are kept: 99 - 5.
      EXPECT_EQ(want.size(), 94u);
      EXPECT_TRUE(std::find(want.begin(), want.end(), all[15]) != want.end());
      ASSERT_TRUE(ix.Delete(all[15].key, all[15].recno));
      want = ix.Check();
    }  // written here
    NtxIndex ix;
    ASSERT_TRUE(ix.Open(path, OpenMode::kShared));
    EXPECT_EQ(ix.Check(), want);
    // One more delete succeeded, and its result survives closing and reopening.
    EXPECT_EQ(want.size(), 93u);
  }
}

TEST(NtxShared, ConcurrentWritersKeepTheTreeExact) {
  ScratchDir tmp;
  const std::string path = tmp / "c.ntx";
  {
    NtxIndex ix;
    ix.Create(path, Opts(40));
  }
  auto writer = [&](uint32_t base) {
    NtxIndex ix;
    if (!ix.Open(path, OpenMode::kShared)) return;
    for (uint32_t r = base; r < base + 400; ++r) {
      // A multiplicative hash spreads keys over 0..999; the same expression rebuilds the key for
      // the delete.
      ix.Insert(std::to_string(r * 2654435761u % 1000), r);
      // Each writer deletes its own entry for every r divisible by 3, so the final count is known
      // whatever the interleaving.
      if (r % 3 == 0) ix.Delete(ix.FitKey(std::to_string(r * 2654435761u % 1000)), r);
      // Seeks and steps between updates, so cursors move over pages that other threads change.
      ix.Seek("5", true);
      ix.Next();
    }
  };
  std::thread t1(writer, 1), t2(writer, 1001), t3(writer, 2001);
  t1.join();
  t2.join();
  t3.join();
  NtxIndex ix;
  ASSERT_TRUE(ix.Open(path, OpenMode::kExclusive));
  const auto entries = ix.Check();
  size_t expected = 0;
  for (uint32_t base : {1u, 1001u, 2001u})
    for (uint32_t r = base; r < base + 400; ++r) expected += r % 3 != 0;
  EXPECT_EQ(entries.size(), expected);
}

}  // namespace
}  // namespace veldor::store
