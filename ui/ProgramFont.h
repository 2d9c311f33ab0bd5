#pragma once

namespace orv {

// Tahoma where it is installed (the wine fonts carry one), otherwise a close
// sans-serif; 11 pixels high, for every control of the program.
void UseProgramFont();

} // namespace orv
