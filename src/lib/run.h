#pragma once

namespace kol {

// Assembles the application and hands it to the run loop; in normal operation it never
// returns (the loop ends the process when the last window is gone).
void run();

}  // namespace kol
