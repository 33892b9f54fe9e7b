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
