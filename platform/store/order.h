#pragma once
// One index order of a work area: an open NTX file with its key expression
// (and FOR condition) compiled against the area.

#include <string>
#include <string_view>

#include "platform/common/value.h"
#include "platform/store/expr.h"
#include "platform/store/ntx.h"

namespace veldor::store {

// An open index of a work area. The key and condition are compiled from the
// texts stored in the file, so an index made by another tool keeps working
// with its own expression.
struct Order {
  NtxIndex index;
  Expr key;   // compiled key expression
  Expr cond;  // compiled FOR condition; empty = every record
};

// The key bytes that a Seek for `v` compares in an index: character values
// as they are (a shorter value matches the keys beginning with it, a longer
// one is cut to the key size); other types encoded to the full key.
std::string SeekKeyFor(const Value& v, const NtxHeader& h);

// Removes "ALIAS->" prefixes naming `alias` (any case) from an expression
// text, so that an index written with its table's alias in the key (as other
// tools do) compiles in an area opened under another alias.
std::string StripAlias(std::string_view text, std::string_view alias);

}  // namespace veldor::store
