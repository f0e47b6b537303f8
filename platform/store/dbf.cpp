// dBASE III table file.
//
//   offset  size  content
//   ------  ----  ---------------------------------------------------------
//        0     1  version: 0x03 plain, 0x83 with a .dbt memo file
//        1     3  date of last update: year - 1900, month, day (binary)
//        4     4  record count, deleted records included (uint32 LE)
//        8     2  header length = where record 1 starts (uint16 LE)
//       10     2  record length = 1 + sum of field widths (uint16 LE)
//       12    20  reserved, written as zeros; byte 15 non-zero = encrypted
//       32    32  field descriptor 1
//      ...        ... one descriptor per field, in record order
//   32+32N     1  0x0D (some early writers add a 0x00, counted in the
//                 header length; one damaged-but-readable file has 0x0A)
//
//   field descriptor:
//        0    11  name, ASCII upper case, NUL padded (junk after NUL ignored)
//       11     1  type C N D L M
//       12     4  reserved (old writers leave a memory address here)
//       16     1  width
//       17     1  decimals (N only)
//       18    14  reserved, zeros
//
//   records at header_length + (r-1) * record_length, each:
//        0     1  ' ' live, '*' deleted
//        1   ...  fields as text: C left-aligned blank padded, N right-aligned
//                 with '.', D "YYYYMMDD" or blanks, L T/F/Y/N/?/blank,
//                 M memo block number right-aligned or blanks
//   after the last record: 0x1A (not required when reading)

#include "platform/store/dbf.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/store/error.h"

namespace veldor::store {
namespace {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr char kHeaderEnd = 0x0D;
constexpr int kMaxRecordLength = 65535;  // the header word
// 128 descriptors and the terminator, plus the extra 0x00 of early writers.
constexpr int kMaxHeaderLength = kHeaderSize + kDescriptorSize * kMaxFields + 2;

uint32_t Get32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}
uint16_t Get16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return uint16_t(u[0] | u[1] << 8);
}
void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
void Put16(char* p, uint16_t v) {
  p[0] = char(v & 0xFF);
  p[1] = char(v >> 8);
}

bool ValidNameChar(char c, bool first) {
  if (c >= 'A' && c <= 'Z') return true;
  if (first) return false;
  return (c >= '0' && c <= '9') || c == '_';
}

void DateBytes(Date today, char* out) {
  int y = today.empty() ? 0 : today.year() - 1900;
  out[0] = char(std::clamp(y, 0, 255));
  out[1] = char(today.empty() ? 1 : today.month());
  out[2] = char(today.empty() ? 1 : today.day());
}

}  // namespace

void ValidateFields(const std::string& file, const std::vector<FieldDef>& fields) {
  if (fields.empty()) throw StoreError(file, "a table needs at least one field");
  if (fields.size() > size_t(kMaxFields)) throw StoreError(file, "more than 128 fields");
  int total = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    std::string where = "field ";
    where += f.name.empty() ? std::to_string(i + 1) : f.name;
    where += ": ";
    if (f.name.empty() || f.name.size() > size_t(kMaxFieldName))
      throw StoreError(file, where + "name must have 1 to 10 characters");
    for (size_t k = 0; k < f.name.size(); ++k)
      if (!ValidNameChar(f.name[k], k == 0))
        throw StoreError(file, where + "name must be upper-case letters, digits or _, starting with a letter");
    for (size_t j = 0; j < i; ++j)
      if (fields[j].name == f.name) throw StoreError(file, where + "duplicate name");
    bool ok = true;
    switch (f.type) {
      case 'C': ok = f.len >= 1 && f.len <= 254 && f.dec == 0; break;
      case 'N':
        ok = f.len >= 1 && f.len <= 19 && f.dec >= 0 && f.dec <= 15 && (f.dec == 0 || f.dec <= f.len - 2);
        break;
      case 'D': ok = f.len == 8 && f.dec == 0; break;
      case 'L': ok = f.len == 1 && f.dec == 0; break;
      case 'M': ok = f.len == 10 && f.dec == 0; break;
      default: throw StoreError(file, where + "unknown type '" + std::string(1, f.type) + "'");
    }
    if (!ok)
      throw StoreError(file, where + "width " + std::to_string(f.len) + "," + std::to_string(f.dec) +
                                 " not allowed for type " + std::string(1, f.type));
    total += f.len;
  }
  if (total > kMaxRecordLength) throw StoreError(file, "record too long");
}

double ParseNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  // Integer and fraction digits are gathered as one integer, then scaled
  // once: exact for every width a field can have (19 digits fit in 2^64).
  uint64_t mant = 0;
  int digits = 0, frac = 0;
  bool any = false, point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (digits < 19) {
        mant = mant * 10 + uint64_t(c - '0');
        if (mant) ++digits;
        if (point) ++frac;
      } else if (!point) {
        --frac;  // beyond 19 significant digits: only the magnitude counts
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return 0;
  double v = double(mant);
  if (frac > 0)
    v /= std::pow(10.0, frac);
  else if (frac < 0)
    v *= std::pow(10.0, -frac);
  return neg ? -v : v;
}

uint32_t MemoBlockOf(const char* bytes, int len) {
  uint64_t n = 0;
  for (int i = 0; i < len; ++i) {
    const char c = bytes[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') return 0;
    n = n * 10 + uint64_t(c - '0');
    if (n > 0xFFFFFFFFULL) return 0;
  }
  return uint32_t(n);
}

Value DecodeField(const FieldDef& f, const char* p) {
  switch (f.type) {
    case 'N': return Value::Num(ParseNumber(std::string_view(p, size_t(f.len))), f.dec);
    case 'D': return Value::Dat(Date::FromDtos(std::string_view(p, size_t(f.len))));
    case 'L': return Value::Bool(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
    case 'M': return Value::Num(MemoBlockOf(p, f.len), 0);
    default: return Value::Str(std::string(p, size_t(f.len)));
  }
}

void EncodeField(const std::string& file, const FieldDef& f, const Value& v, char* out) {
  const size_t w = size_t(f.len);
  if (v.is_nil()) {
    std::memset(out, ' ', w);
    return;
  }
  auto mismatch = [&] {
    throw StoreError(file, "field " + f.name + ": a value of type " + std::string(1, TypeLetter(v.type())) +
                               " cannot go into a field of type " + std::string(1, f.type));
  };
  switch (f.type) {
    case 'C': {
      if (!v.is_str()) mismatch();
      const std::string& s = v.str();
      const size_t n = std::min(s.size(), w);
      std::memcpy(out, s.data(), n);
      std::memset(out + n, ' ', w - n);
      return;
    }
    case 'N': {
      if (!v.is_num()) mismatch();
      double x = v.num();
      if (!std::isfinite(x)) throw StoreError(file, "field " + f.name + ": not a finite number");
      char tmp[64];
      int n = std::snprintf(tmp, sizeof tmp, "%.*f", f.dec, x);
      // A value that rounds to zero must not keep its sign ("-0.00").
      if (n > 0 && tmp[0] == '-' && ParseNumber(tmp) == 0) n = std::snprintf(tmp, sizeof tmp, "%.*f", f.dec, 0.0);
      if (n < 0 || size_t(n) > w)
        throw StoreError(file, "field " + f.name + ": " + std::string(tmp, size_t(std::max(n, 0))) +
                                   " does not fit in " + std::to_string(f.len) + " characters");
      std::memset(out, ' ', w - size_t(n));
      std::memcpy(out + (w - size_t(n)), tmp, size_t(n));
      return;
    }
    case 'D': {
      if (!v.is_date()) mismatch();
      const std::string s = v.date().Dtos();
      std::memcpy(out, s.data(), std::min(w, s.size()));
      return;
    }
    case 'L':
      if (!v.is_bool()) mismatch();
      out[0] = v.logical() ? 'T' : 'F';
      return;
    case 'M': {
      // The block number itself; the work area stores the text.
      if (!v.is_num()) mismatch();
      const double b = v.num();
      if (b <= 0) {
        std::memset(out, ' ', w);
        return;
      }
      char tmp[32];
      const int n = std::snprintf(tmp, sizeof tmp, "%*.0f", int(w), b);
      if (n != int(w)) throw StoreError(file, "field " + f.name + ": memo block number too large");
      std::memcpy(out, tmp, w);
      return;
    }
    default: mismatch();
  }
}

// ---------------------------------------------------------------------------

void DbfFile::Damaged(const std::string& what) const { throw StoreError(file_.path(), "damaged table: " + what); }

void DbfFile::Create(const std::string& path, const std::vector<FieldDef>& fields, Date today,
                     const FileOptions& options) {
  ValidateFields(path, fields);
  const int n = int(fields.size());
  const int header_len = kHeaderSize + kDescriptorSize * n + 1;
  std::string head(size_t(header_len) + 1, '\0');
  bool memo = false;
  int record_len = 1;
  for (int i = 0; i < n; ++i) {
    const FieldDef& f = fields[i];
    char* d = head.data() + kHeaderSize + kDescriptorSize * i;
    std::memcpy(d, f.name.data(), f.name.size());
    d[11] = f.type;
    d[16] = char(f.len);
    d[17] = char(f.dec);
    record_len += f.len;
    memo = memo || f.type == 'M';
  }
  head[0] = char(memo ? kVersionMemo : kVersionPlain);
  DateBytes(today, head.data() + 1);
  Put32(head.data() + 4, 0);
  Put16(head.data() + 8, uint16_t(header_len));
  Put16(head.data() + 10, uint16_t(record_len));
  head[size_t(header_len) - 1] = kHeaderEnd;
  head[size_t(header_len)] = kEofByte;
  file_.Create(path, options);
  owned_ = true;
  header_locked_ = file_locked_ = false;
  file_.WriteAt(0, head.data(), head.size());
  ParseHeader(head, head.size());
}

bool DbfFile::Open(const std::string& path, OpenMode mode, const FileOptions& options) {
  File f;
  if (!f.Open(path, mode, options)) return false;
  file_ = std::move(f);
  owned_ = mode == OpenMode::kExclusive;
  header_locked_ = file_locked_ = false;
  try {
    // The header before the size: appenders grow the file before they
    // raise the count, so this order never sees a count the file lacks.
    std::string head(size_t(kMaxHeaderLength), '\0');
    head.resize(file_.ReadAt(0, head.data(), head.size()));
    ParseHeader(head, file_.Size());
    ReadCount();
  } catch (...) {
    file_.Close();
    throw;
  }
  return true;
}

void DbfFile::ParseHeader(const std::string& head, uint64_t size) {
  if (head.size() < size_t(kHeaderSize) + 1) Damaged("shorter than a table header");
  const char* h = head.data();
  version_ = uint8_t(h[0]);
  if (version_ != kVersionPlain && version_ != kVersionMemo) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", version_);
    throw StoreError(file_.path(), std::string("not a dBASE III table (version byte ") + hex + ")");
  }
  if (h[15] != 0) throw StoreError(file_.path(), "the table is encrypted");
  year_ = 1900 + uint8_t(h[1]);
  month_ = uint8_t(h[2]);
  day_ = uint8_t(h[3]);
  header_len_ = Get16(h + 8);
  record_len_ = Get16(h + 10);
  if (header_len_ < kHeaderSize + kDescriptorSize + 1 || header_len_ > kMaxHeaderLength)
    Damaged("header length " + std::to_string(header_len_) + " impossible");
  if (uint64_t(header_len_) > size) Damaged("file shorter than its header");

  fields_.clear();
  offsets_.clear();
  has_memo_ = false;
  int k = 0;
  int offset = 1;
  // Descriptors end at a 0x0D, or where the header length says they must.
  while (kHeaderSize + kDescriptorSize * (k + 1) <= header_len_ - 1) {
    const size_t at = size_t(kHeaderSize + kDescriptorSize * k);
    if (at + kDescriptorSize > head.size()) Damaged("header cut short");
    const char* d = h + at;
    if (d[0] == kHeaderEnd) break;
    if (k == kMaxFields) Damaged("more than 128 fields");
    FieldDef f;
    size_t nlen = 0;
    while (nlen < 11 && d[nlen] != '\0') ++nlen;
    f.name.assign(d, nlen);
    for (char& c : f.name) c = char(std::toupper(static_cast<unsigned char>(c)));
    f.type = d[11];
    f.len = uint8_t(d[16]);
    f.dec = uint8_t(d[17]);
    const std::string where = "field " + std::to_string(k + 1) + " (" + f.name + ")";
    if (f.name.empty() || nlen > size_t(kMaxFieldName)) Damaged(where + " has a bad name");
    for (char c : f.name)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) Damaged(where + " has a bad name");
    bool ok = f.len >= 1;
    switch (f.type) {
      case 'C': f.dec = 0; break;  // the byte is not used by dBASE III characters
      case 'N': ok = ok && f.len <= 20 && f.dec <= f.len; break;
      case 'D': ok = f.len == 8; break;
      case 'L': ok = f.len == 1; break;
      case 'M': ok = f.len == 10; break;
      default:
        throw StoreError(file_.path(),
                         where + " has type '" + std::string(1, f.type) + "', which dBASE III tables do not have");
    }
    if (!ok) Damaged(where + " has width " + std::to_string(f.len) + "," + std::to_string(f.dec));
    if (f.type != 'N') f.dec = 0;
    for (const FieldDef& g : fields_)
      if (g.name == f.name) Damaged(where + " repeats a name");
    has_memo_ = has_memo_ || f.type == 'M';
    offsets_.push_back(offset);
    offset += f.len;
    fields_.push_back(std::move(f));
    ++k;
  }
  if (fields_.empty()) Damaged("no fields");
  const int n = int(fields_.size());
  // The header ends with 0x0D (0x0A after a line-ending conversion), plus a
  // 0x00 in the early form; other bytes there would be record bytes read
  // one place off.
  const size_t end = size_t(kHeaderSize + kDescriptorSize * n);
  const bool short_form = header_len_ == int(end) + 1 && (h[end] == kHeaderEnd || h[end] == '\n');
  const bool early_form = header_len_ == int(end) + 2 && h[end] == kHeaderEnd && h[end + 1] == '\0';
  if (!short_form && !early_form)
    Damaged("header length " + std::to_string(header_len_) + " does not match " + std::to_string(n) + " fields");
  if (record_len_ != offset)
    Damaged("record length " + std::to_string(record_len_) + " is not 1 + the field widths (" + std::to_string(offset) +
            ")");
}

void DbfFile::CheckCount(uint64_t count, uint64_t size) const {
  const uint64_t need = uint64_t(header_len_) + count * uint64_t(record_len_);
  const uint64_t held = (size - std::min(size, uint64_t(header_len_))) / uint64_t(record_len_);
  // Appenders write the record before the count, so a count the file cannot
  // hold means the file was cut. One record past it, with its end byte (or
  // the 0x1A 0x0A some tools leave), is an append a crash interrupted, which
  // the next append overwrites; more would be records the count has lost.
  if (need > size)
    Damaged("truncated: the header announces " + std::to_string(count) + " records, the file holds " +
            std::to_string(held));
  if (size > need + uint64_t(record_len_) + 2)
    Damaged("the header announces " + std::to_string(count) + " records, the file holds " + std::to_string(held));
}

int64_t DbfFile::ReadCount() {
  char b[4];
  // The count is read again after the size: appends that ended meanwhile
  // changed it, and then the size is measured again. With the count
  // unchanged, at most the one append in progress lies past it.
  for (;;) {
    if (file_.ReadAt(4, b, 4) != 4) Damaged("header cut short");
    const uint32_t before = Get32(b);
    const uint64_t size = file_.Size();
    if (file_.ReadAt(4, b, 4) != 4) Damaged("header cut short");
    const uint32_t count = Get32(b);
    if (count != before) continue;
    CheckCount(count, size);
    return count;
  }
}

int64_t DbfFile::ReadCount(int64_t known) {
  char b[4];
  if (file_.ReadAt(4, b, 4) == 4 && int64_t(Get32(b)) == known) return known;
  return ReadCount();
}

void DbfFile::ReadRecord(int64_t r, std::string& out) const {
  out.resize(size_t(record_len_));
  const uint64_t at = uint64_t(header_len_) + uint64_t(r - 1) * uint64_t(record_len_);
  if (r < 1 || file_.ReadAt(at, out.data(), out.size()) != out.size())
    Damaged("record " + std::to_string(r) + " is missing");
}

int64_t DbfFile::ReadRecords(int64_t r, int64_t n, char* out) const {
  const uint64_t at = uint64_t(header_len_) + uint64_t(r - 1) * uint64_t(record_len_);
  const size_t got = file_.ReadAt(at, out, size_t(n) * size_t(record_len_));
  return int64_t(got / size_t(record_len_));
}

void DbfFile::ReadRecordsAt(std::span<const uint32_t> recnos, char* out) const {
  const size_t len = size_t(record_len_);
  std::vector<ReadPiece> pieces;
  for (size_t i = 0; i < recnos.size(); ++i) {
    const uint32_t r = recnos[i];
    if (r < 1) Damaged("record 0 is missing");
    // Neighbours in the file are one read.
    if (i > 0 && r == recnos[i - 1] + 1) {
      pieces.back().n += len;
      continue;
    }
    pieces.push_back({uint64_t(header_len_) + uint64_t(r - 1) * len, out + i * len, len, 0});
  }
  file_.ReadPieces(pieces);
  for (const ReadPiece& p : pieces)
    if (p.got != p.n)
      Damaged("record " + std::to_string((p.offset + p.got - uint64_t(header_len_)) / len + 1) + " is missing");
}

void DbfFile::WriteRecord(int64_t r, const char* rec) {
  file_.WriteAt(uint64_t(header_len_) + uint64_t(r - 1) * uint64_t(record_len_), rec, size_t(record_len_));
}

void DbfFile::AppendRecord(int64_t count, const char* rec, Date today) { AppendRecords(count, rec, 1, today); }

void DbfFile::AppendRecords(int64_t count, const char* recs, int64_t n, Date today) {
  assert(AppendsSerialised() && "an append holds the header or whole-table lock, or owns the table");
  if (count + n > int64_t(0xFFFFFFFFLL)) throw StoreError(file_.path(), "too many records");
  const uint64_t at = uint64_t(header_len_) + uint64_t(count) * uint64_t(record_len_);
  std::string block;
  block.reserve(size_t(n) * size_t(record_len_) + 1);
  block.append(recs, size_t(n) * size_t(record_len_));
  block.push_back(kEofByte);
  // Data first, count last: a reader that sees the new count finds the record.
  file_.WriteAt(at, block.data(), block.size());
  char h[7];
  DateBytes(today, h);
  Put32(h + 3, uint32_t(count + n));
  file_.WriteAt(1, h, sizeof h);
}

void DbfFile::SetCount(int64_t count, Date today) {
  const uint64_t end = uint64_t(header_len_) + uint64_t(count) * uint64_t(record_len_);
  const char eof = kEofByte;
  file_.WriteAt(end, &eof, 1);
  file_.Truncate(end + 1);
  char h[7];
  DateBytes(today, h);
  Put32(h + 3, uint32_t(count));
  file_.WriteAt(1, h, sizeof h);
}

void DbfFile::WriteDate(Date today) {
  char h[3];
  DateBytes(today, h);
  file_.WriteAt(1, h, sizeof h);
}

std::vector<int64_t> DbfFile::LockedRecords(int64_t count) const {
  std::vector<int64_t> out;
  if (count <= 0) return out;
  for (const auto& [at, len] : file_.LockedRanges(kLockBase + 1, uint64_t(count)))
    for (uint64_t b = at; b < at + len; ++b) out.push_back(int64_t(b - kLockBase));
  return out;
}

void CutToCount(const std::string& path, const FileOptions& options) {
  File f;
  if (!f.Open(path, OpenMode::kExclusive, options)) throw StoreError(path, "in use by another station");
  char h[12];
  if (f.ReadAt(0, h, sizeof h) != sizeof h) return;
  const uint64_t end = uint64_t(Get16(h + 8)) + uint64_t(Get32(h + 4)) * uint64_t(Get16(h + 10));
  if (f.Size() <= end + 1) return;
  const char eof = kEofByte;
  f.WriteAt(end, &eof, 1);
  f.Truncate(end + 1);
  f.Sync();
}

}  // namespace veldor::store
