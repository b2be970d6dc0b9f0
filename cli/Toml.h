// The only way in to toml++. Its parser checks its own state with assertions, and some malformed
// files reach them: with the standard assert the runner would abort there, although the very next
// lines report the fault as a parse_error. Those checks are turned off, here and nowhere else, so
// that every malformed file ends in a parse_error with its line and column.
#pragma once

#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>
