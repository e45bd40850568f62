// The main window's commands as other parts of the viewer reach them.
#pragma once

// Enables and greys menu items, tool-bar buttons and drawing-panel controls
// by what is shown.
void viewer_update_command_states(void);
