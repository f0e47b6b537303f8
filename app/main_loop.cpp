#include "app/app.h"

namespace veldor {

// THE MAIN CUSTOMER LOOP IS THE NEXT ISSUE: selection, list, card and the
// "QUITTER" confirmation go here. Until then it returns at once, as if the
// user had quit.
void MAIN_LOOP(Session&) {}

}  // namespace veldor
