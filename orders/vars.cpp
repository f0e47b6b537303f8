/*
 * Exposes the Changed and PREFACT fields of the order variables by name, each read through a
 * getter.
 */
#include "orders/orders.h"

namespace veldor::orders {

std::span<const PublicVariable<OrderVars>> OrderVars::Public() {
  static constexpr PublicVariable<OrderVars> kVars[] = {
      {"Changed", [](const OrderVars& v) { return v.Changed; }},
      {"PREFACT", [](const OrderVars& v) { return v.PREFACT; }},
  };
  return kVars;
}

}  // namespace veldor::orders
