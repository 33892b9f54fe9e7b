// video_host.h - the host canvas's part of the video outputs.
//
// What the video layer asks of the front end when it creates an output
// record and registers a chip's display settings. Without a window
// (console mode, the test runner) there is no canvas: the draw buffer comes
// from the heap and is the whole picture the emulator keeps, which is what
// screenshots read.
#pragma once

struct video_output;
struct video_chip_features;

// The front end's part of a new output record: the draw-buffer operations
// (none here, so the video layer allocates the buffer itself).
void video_output_host_prepare(video_output *output);
// The host's full-screen part of a chip's features: no per-chip full-screen
// devices, so the chip's full-screen settings are not offered.
void video_host_fullscreen_caps_init(video_chip_features *features);
// The desktop front end's canvas: it fills the canvas operations of every
// output record made from then on (none: no canvas).
void video_host_set_prepare(void (*prepare)(video_output *output));

// The host's video settings (none) and options ("-fullscreen"), start-up
// (0) and shut-down (no work).
int video_host_register_settings(void);
int video_host_register_options(void);
int video_host_init(void);
void video_host_shutdown(void);
