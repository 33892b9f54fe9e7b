// video_host_headless.cpp - no canvas: outputs draw into a heap buffer and
// offer no full-screen devices (see video_host.h).

#include "frontend/video_host.h"

#include "video/video_output.h"
#include "video/video_settings.h"

void video_output_host_prepare(video_output *output)
{
    output->buffer_ops = nullptr;
}

void video_host_fullscreen_caps_init(video_chip_features *features)
{
    features->fullscreen_device_count = 0;
    features->fullscreen_device_names = nullptr;
}
