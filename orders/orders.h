#pragma once
// Order entry and pricing: a new order (S_COMM), the line editor (LINESM),
// the prices and the settlement, the order form (COMM_OUT) and the order
// menu (COMMMENU).
//
// This is the one header other folders include from orders/.

#include <span>
#include <string_view>

#include "platform/common/value.h"
#include "session/session.h"

namespace veldor::orders {

// The public flags of the line editor: s.Vars<OrderVars>().
struct OrderVars {
  Value Changed = Value::Bool(false);  // a line, the amount or the blocking changed
  Value PREFACT = Value::Bool(false);  // a saved change needs a new pre-invoice

  static std::span<const PublicVariable<OrderVars>> Public();
};

}  // namespace veldor::orders
