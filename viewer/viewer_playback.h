// Slideshow and animation playback of the main window.
#pragma once

// Stops a running slideshow (timer 77).
void viewer_stop_slideshow(void);
// Kills timer 78 and frees the three frame sources.
void viewer_stop_animation(void);
