// The hidden text shown when Alt+I is pressed at any key wait.
#pragma once
#include <cstdint>

void kick_char(uint16_t key);  // shows the text in err_window; does nothing when running
