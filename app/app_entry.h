// The process entry: tries the special process modes in their fixed order,
// sets up what Tamsel and the viewer share, chooses between them and ends the
// process explicitly on every path.
#pragma once

[[noreturn]] void app_entry(void);
